#include "platform/ui/TrackBar.h"

TTrackBar::TTrackBar(TComponent* AOwner, QWidget* Parent)
    : QSlider(Qt::Horizontal, Parent), TControl(this, AOwner) {
    setRange(0, 10);
}
