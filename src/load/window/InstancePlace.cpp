// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/window/InstancePlace.h"

#include "common/ShellExecution.h"
#include "platform/os/Shell.h"

#include <QApplication>
#include <QCoreApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace {

// "x,y,step": the opener's frame position and its title bar's height, in its pixels.
constexpr char OpenerVariable[] = "HALDRIX_OPENER_PLACE";

// The frame's height above the client where the window manager gives one, the style's title
// bar where it does not.
int TitleBarHeight(const QWidget& Window) {
    const int frame = Window.geometry().top() - Window.frameGeometry().top();
    return frame > 0 ? frame : QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
}

int Beside(int Opener, int Size, int First, int End, int Step) {
    const int after = Opener + Step;
    const int place = after + Size <= End ? after : Opener - Step;
    return std::max(First, std::min(place, End - Size));
}

} // namespace

// The child inherits the environment when the shell starts it; this instance's own has it only
// for that moment.
bool StartInstanceBeside(const QWidget& Opener) {
    const QPoint at = Opener.frameGeometry().topLeft();
    qputenv(OpenerVariable, QByteArray::number(at.x()) + ',' + QByteArray::number(at.y()) + ',' +
                                QByteArray::number(TitleBarHeight(Opener)));
    const bool started =
        ExecuteShell(QCoreApplication::applicationFilePath(), QString(), true, SW_SHOWNORMAL);
    qunsetenv(OpenerVariable);
    return started;
}

// A value that is not three numbers is no opener's: the window stays where it was restored.
void PlaceBesideOpener(QWidget& Window) {
    const QList<QByteArray> fields = qgetenv(OpenerVariable).split(',');
    qunsetenv(OpenerVariable);
    if (fields.size() != 3)
        return;
    bool ok[3] = {};
    const int x = fields[0].toInt(&ok[0]);
    const int y = fields[1].toInt(&ok[1]);
    const int step = fields[2].toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2] || step < 0)
        return;
    const QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    Window.move(
        BesideOpener({x, y}, Window.frameGeometry().size(), screen->availableGeometry(), step));
}

QPoint BesideOpener(QPoint Opener, QSize Size, const QRect& Area, int Step) {
    return {Beside(Opener.x(), Size.width(), Area.left(), Area.left() + Area.width(), Step),
            Beside(Opener.y(), Size.height(), Area.top(), Area.top() + Area.height(), Step)};
}
