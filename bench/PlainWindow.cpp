// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's widgets built with Qt alone, for the start-up benchmark to set beside the
// program. With a style sheet file as its argument it applies that sheet once the window is
// shown, as the program applies its style.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStyleFactory>

// Builds a fixed-size window from absolute coordinates, shows it, optionally restyles it, then
// runs the event loop. The widgets made with new belong to their parents, and the window is
// declared after the application so that it is destroyed first.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                Qt::WindowCloseButtonHint);
    window.setWindowTitle(QStringLiteral("Haldrix"));
    window.setFixedSize(288, 512);
    window.setWindowOpacity(245 / 255.0);

    auto* link = new QLabel(QStringLiteral("More similar tools"), &window);
    link->setGeometry(3, 3, 282, 22);
    link->setAlignment(Qt::AlignCenter);
    auto* cores = new QGroupBox(QStringLiteral("Test core:"), &window);
    cores->setGeometry(5, 29, 110, 397);
    for (int k = 1; k <= 16; ++k) {
        auto* box = new QCheckBox(QStringLiteral("Core %1").arg(k), cores);
        // Rows are 23 pixels apart: box 1 sits at y 28 and box 16 at 373, inside the group's 397.
        // adjustSize then replaces the 97 by 17 size but keeps the position.
        box->setGeometry(30, 5 + 23 * k, 97, 17);
        box->adjustSize();
    }
    auto* mask = new QLineEdit(QStringLiteral("1"), &window);
    mask->setGeometry(138, 51, 138, 23);
    // Hidden explicitly, or showing the window would show this child too.
    mask->hide();
    auto* maskLabel = new QLabel(QStringLiteral("Core(s) to test"), &window);
    maskLabel->hide();
    auto* total = new QLabel(QStringLiteral("No. of cores: 2"), &window);
    total->setGeometry(138, 86, 140, 15);
    const char* buttons[] = {"Test all", "Stop all tests", "New instance", "Task Manager"};
    const int tops[] = {119, 150, 348, 382};
    for (int i = 0; i < 4; ++i)
        (new QPushButton(QString::fromLatin1(buttons[i]), &window))
            ->setGeometry(138, tops[i], 114, 30);
    auto* logo = new QLabel(&window);
    logo->setGeometry(0, 429, 288, 83);
    QPixmap picture(QStringLiteral(":/logo.png"));
    // Set before setPixmap, since the label keeps its own copy; at ratio 2 a 576 by 166 image
    // covers the label's 288 by 83.
    picture.setDevicePixelRatio(2);
    logo->setPixmap(picture);
    logo->setAlignment(Qt::AlignCenter);

    window.move(835, 204);
    window.show();
    // QApplication has already taken Qt's own options out of argv, so this is the first one left.
    // A sheet that can't be opened ends the program with 2 before the event loop starts.
    if (argc > 1) {
        QFile sheet(QString::fromLocal8Bit(argv[1]));
        if (!sheet.open(QIODevice::ReadOnly))
            return 2;
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        application.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
    return QApplication::exec();
}
