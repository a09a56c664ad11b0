// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ControlColor.h"

#include <QPalette>
#include <QVariant>
#include <QWidget>
#include <cmath>

namespace {

// Marks the control that a colour rule of its own is for, so that its children keep theirs.
constexpr char ColoredProperty[] = "controlColor";

double Linear(double Channel) {
    return Channel <= 0.03928 ? Channel / 12.92 : std::pow((Channel + 0.055) / 1.055, 2.4);
}

// Black text wins when it contrasts more with the background than white text does, by the
// relative luminance of the web's accessibility guidelines.
bool DarkTextReads(const QColor& Background) {
    const double luminance = 0.2126 * Linear(Background.redF()) +
                             0.7152 * Linear(Background.greenF()) +
                             0.0722 * Linear(Background.blueF());
    return (luminance + 0.05) / 0.05 >= 1.05 / (luminance + 0.05);
}

} // namespace

// A style sheet paints every box it gives a border and ignores the palette there, so the colour
// goes into a rule of the control's own, which outranks the program's sheet and keeps the rest
// of it (border, focus). The palette says the same, for whoever reads the colour back.
void SetControlColor(QWidget* Control, TColor Color) {
    if (Color == clWindow || Color == clDefault) {
        Control->setProperty(ColoredProperty, QVariant());
        Control->setStyleSheet(QString());
        // An empty palette resolves nothing: every role is inherited again.
        Control->setPalette(QPalette());
        return;
    }
    const QColor background = ColorToQColor(Color);
    const QColor text = DarkTextReads(background) ? Qt::black : Qt::white;
    Control->setProperty(ColoredProperty, true);
    Control->setStyleSheet(
        QStringLiteral("*[%1=\"true\"] { background-color: %2; color: %3; }")
            .arg(QLatin1String(ColoredProperty), background.name(), text.name()));
    QPalette palette = Control->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, text);
    Control->setPalette(palette);
}
