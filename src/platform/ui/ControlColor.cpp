#include "platform/ui/ControlColor.h"

#include <QPalette>
#include <QWidget>
#include <cmath>

namespace {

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

void SetControlColor(QWidget* Control, TColor Color) {
    if (Color == clWindow || Color == clDefault) {
        // An empty palette resolves nothing: every role comes from the parent again.
        Control->setPalette(QPalette());
        return;
    }
    const QColor background = ColorToQColor(Color);
    QPalette palette = Control->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, DarkTextReads(background) ? Qt::black : Qt::white);
    Control->setPalette(palette);
}
