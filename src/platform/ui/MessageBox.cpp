// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// Shows modal boxes through a replaceable handler. ShowPlatformMessageBox calls the installed
// handler, or with none builds a QMessageBox from the flags and maps its answer to the ID
// constants. The handler sits in a local static, so it is constructed before its first use,
// however early that comes.
MessageBoxHandler& InstalledHandler() {
    static MessageBoxHandler handler;
    return handler;
}

// The second hex digit picks the icon and the lowest the buttons: MB_YESNO | MB_ICONWARNING is
// 0x34, which splits into 0x30 here and 0x04 in ShowQtMessageBox.
QMessageBox::Icon IconOf(int flags) {
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int ShowQtMessageBox(const QString& text, const QString& title, int flags) {
    QMessageBox box(IconOf(flags), title, QString(text).replace(QLatin1String("\r\n"), "\n"),
                    QMessageBox::NoButton, QApplication::activeWindow());
    // Ctrl+C copies the text: the error-report box tells the user so.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    switch (flags & 0x0F) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
    }
    // A lone OK button also serves as Qt's escape button, so closing such a box gives IDOK.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDCANCEL;
    }
}

} // namespace

int ShowPlatformMessageBox(const QString& text, const QString& title, int flags) {
    const MessageBoxHandler& handler = InstalledHandler();
    return handler ? handler(text, title, flags) : ShowQtMessageBox(text, title, flags);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    return std::exchange(InstalledHandler(), std::move(handler));
}
