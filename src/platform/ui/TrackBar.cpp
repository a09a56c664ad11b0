#include "platform/ui/TrackBar.h"
#include "platform/ui/Events.h"

TTrackBar::TTrackBar(TComponent* AOwner, QWidget* Parent)
    : QSlider(Qt::Horizontal, Parent), TControl(this, AOwner) {
    setRange(0, 10);
    connect(this, &QSlider::valueChanged, this, [this] { RaiseEvent(OnChange, this); });
}
