// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/StyleManager.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

// The program's own style, applied as the program applies it at start, over a desktop palette;
// the test program's style, sheet and palette come back when the scope ends.
class ProgramStyleScope {
public:
    explicit ProgramStyleScope(const QPalette& Desktop = LightDesktop())
        : FSheet(qApp->styleSheet()), FStyle(QApplication::style()->name()),
          FPalette(QApplication::palette()) {
        EXPECT_TRUE(StyleManager::TrySetStyle(QStringLiteral("Amakrits"), false));
        QApplication::setPalette(Desktop);
    }
    ~ProgramStyleScope() {
        qApp->setStyleSheet(FSheet);
        QApplication::setStyle(QStyleFactory::create(FStyle));
        QApplication::setPalette(FPalette);
    }
    ProgramStyleScope(const ProgramStyleScope&) = delete;
    ProgramStyleScope& operator=(const ProgramStyleScope&) = delete;

    static QPalette LightDesktop() {
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        return fusion->standardPalette();
    }
    static QPalette DarkDesktop() {
        QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x2a, 0x2a, 0x2a));
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
        return dark;
    }

private:
    QString FSheet;
    QString FStyle;
    QPalette FPalette;
};

// `Control` as its window shows it.
inline QImage Rendered(const QWidget& Control) {
    QWidget* window = Control.window();
    return window->grab(QRect(Control.mapTo(window, QPoint(0, 0)), Control.size())).toImage();
}

// The pixels of `Control` that pass `Test`, as its window shows them.
template <typename Predicate> int PixelsWhere(const QWidget& Control, Predicate Test) {
    const QImage picture = Rendered(Control);
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += Test(QColor(picture.pixel(x, y))) ? 1 : 0;
    return count;
}

inline int PixelsOf(const QWidget& Control, const QColor& Color) {
    return PixelsWhere(Control, [&](const QColor& Pixel) { return Pixel == Color; });
}
