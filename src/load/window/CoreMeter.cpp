// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/window/CoreMeter.h"

#include "load/ReadingText.h"

#include "platform/os/Processors.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <pthread.h>

namespace {

// Draws a bar per CPU from the latest machine reading, with a line of text below, and switches the
// watch's sampling on and off. A reading comes in through Show, which stores it, asks for a paint
// only if the picture would differ from the last one painted, and passes it on. Show, hide and
// expose events and changes of the loaded set all end in FollowScreen, which decides whether the
// watch samples. Bars are indexed by their place in the reading, while the loaded and wrong sets
// hold CPU numbers.
const QColor LoadedColor(0xf2, 0x6b, 0x2c);
const QColor OtherColor(0x6a, 0x8c, 0xb3);
const QColor TrackColor(0x80, 0x80, 0x80, 0x30);
const QColor WrongColor(0xd0, 0x10, 0x10);
constexpr double WrongMarkHeight = 3;
constexpr int TextGap = 4;

} // namespace

TCoreMeter::TCoreMeter(QWidget* Parent, TMachineWatch& Watch) : QWidget(Parent), FWatch(Watch) {
    // The callback holds this meter, so the destructor clears it: the watch lives on and would
    // call a dead object.
    FWatch.OnReading = [this](const TMachineReading& Reading) {
        Show(Reading);
    };
}

TCoreMeter::~TCoreMeter() {
    FWatch.OnReading = nullptr;
}

// Each paint costs a round trip to the display: one that would draw the same is left out.
void TCoreMeter::Show(const TMachineReading& Reading) {
    // Stored even when nothing is painted, so the next expose draws the newest reading.
    FReading = Reading;
    if (OnScreen() && Picture() != FPainted)
        update();
    if (OnReading)
        OnReading(FReading);
}

void TCoreMeter::SetLoadedCpus(const QSet<int>& Cpus) {
    if (Cpus == FLoaded)
        return;
    FLoaded = Cpus;
    update();
    FollowScreen();
}

// Mapped, exposed and not minimised. A window manager unmaps a minimised window, and some
// unmap a window on another desktop without minimising it: only the exposure tells then.
bool TCoreMeter::OnScreen() const {
    // FWatched turns null by itself when the window is destroyed.
    return FShown && FWatched != nullptr && FWatched->isExposed();
}

// A meter that comes on screen catches up at once instead of waiting out the interval.
void TCoreMeter::FollowScreen() {
    const bool onScreen = OnScreen();
    const bool cameOn = onScreen && !FWasOnScreen;
    FWasOnScreen = onScreen;
    // Loaded cores keep sampling on while off screen. cameOn holds only on the change to on
    // screen, so repeated exposes do not ask again.
    FWatch.SetSampling(onScreen || !FLoaded.isEmpty(), cameOn);
}

void TCoreMeter::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    FShown = true;
    QWindow* handle = window()->windowHandle();
    // The top-level window's handle can change between shows; the filter moves with it and is not
    // left on the old one.
    if (handle != FWatched) {
        if (FWatched != nullptr)
            FWatched->removeEventFilter(this);
        FWatched = handle;
        if (handle != nullptr)
            handle->installEventFilter(this);
    }
    FollowScreen();
}

void TCoreMeter::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    FShown = false;
    FollowScreen();
}

// The first reading waits until the window has drawn its first frame: the expose paints it.
bool TCoreMeter::eventFilter(QObject* Watched, QEvent* Event) {
    // Expose events also tell of lost exposure, so FollowScreen reads the state afresh.
    if (Watched == FWatched && Event->type() == QEvent::Expose)
        QMetaObject::invokeMethod(this, &TCoreMeter::FollowScreen, Qt::QueuedConnection);
    return QWidget::eventFilter(Watched, Event);
}

QRectF TCoreMeter::BarArea() const {
    const int textHeight = fontMetrics().height() + TextGap;
    return QRectF(0, 0, width(), std::max(0, height() - textHeight));
}

// Bars share the width evenly: on a machine with more CPUs than pixels they get thinner, and
// every CPU keeps a bar of its own.
QRectF TCoreMeter::BarSlot(int Index) const {
    const QRectF area = BarArea();
    // At a width of 145, 16 CPUs get a pitch of about 9.06 with a pixel of gap; 64 get about 2.27
    // and no gap, which would eat nearly half of each bar.
    const double pitch = area.width() / std::max(1, BarCount());
    const double gap = pitch >= 4 ? 1 : 0;
    return QRectF(area.left() + Index * pitch, area.top(), pitch - gap, area.height());
}

int TCoreMeter::BarAt(QPoint Where) const {
    const QRectF area = BarArea();
    if (BarCount() == 0 || !area.contains(Where))
        return -1;
    // Inverts BarSlot's pitch: at width 145 with 16 bars, x = 20 gives 2.2, so bar 2. The right
    // edge counts as inside the area and would give 16, hence the clamp. An empty area contains no
    // point, so the width is not zero here.
    const int index = int((Where.x() - area.left()) * BarCount() / area.width());
    return std::clamp(index, 0, BarCount() - 1);
}

QString TCoreMeter::BarHint(int Index) const {
    // BarAt's -1 ends here as an empty hint, on which event() hides the tooltip.
    if (Index < 0 || Index >= BarCount())
        return {};
    const TCpuReading& cpu = FReading.Cpus[size_t(Index)];
    const int core = Processors::CoreOfCpu(cpu.Cpu);
    const QString name = core == 0 ? QStringLiteral("CPU %1").arg(cpu.Cpu)
                                   : QStringLiteral("Core %1 (CPU %2)").arg(core).arg(cpu.Cpu);
    const QString busy = cpu.BusyPercent
                             ? QStringLiteral("%1 % busy").arg(std::lround(*cpu.BusyPercent))
                             : QStringLiteral("busy n/a");
    const QString hint =
        QStringLiteral("%1: %2, %3").arg(name, busy, ReadingsText(cpu.Celsius, cpu.GHz));
    return FWrong.contains(cpu.Cpu) ? hint + QStringLiteral("; computed a wrong result") : hint;
}

QString TCoreMeter::SummaryText() const {
    QString text = FReading.Hottest
                       ? QStringLiteral("Hottest: ") + DegreesText(FReading.Hottest->Celsius)
                       : QStringLiteral("Temperature: n/a");
    if (FReading.AverageGHz)
        text += QStringLiteral(" · ") + ClockText(FReading.AverageGHz);
    return text;
}

bool TCoreMeter::event(QEvent* Event) {
    if (Event->type() != QEvent::ToolTip)
        return QWidget::event(Event);
    auto* help = static_cast<QHelpEvent*>(Event);
    const QString hint = BarHint(BarAt(help->pos()));
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), hint, this);
    return true;
}

void TCoreMeter::MarkWrongResult(int Cpu) {
    FWrong.insert(Cpu);
    // Wrong marks are not part of TPicture, so Show's comparison would miss a new one; the paint
    // is asked for directly.
    update();
}

int TCoreMeter::BarPixels(int Index) const {
    const std::optional<double>& busy = FReading.Cpus[size_t(Index)].BusyPercent;
    // Rounding to whole pixels lets small changes compare equal: in a 90 pixel slot, 50.1 % and
    // 50.4 % both give 45. An idle CPU gives 0, one without a reading -1.
    return busy ? int(std::lround(BarSlot(Index).height() * *busy / 100.0)) : -1;
}

TCoreMeter::TPicture TCoreMeter::Picture() const {
    TPicture picture;
    for (int i = 0; i < BarCount(); ++i)
        picture.Bars.push_back({BarPixels(i), FLoaded.contains(FReading.Cpus[size_t(i)].Cpu)});
    picture.Text = SummaryText();
    picture.Size = size();
    return picture;
}

void TCoreMeter::paintEvent(QPaintEvent*) {
    // Recorded from the same FReading that is drawn below, so Show compares with what the screen
    // holds.
    FPainted = Picture();
    QPainter painter(this);
    painter.fillRect(BarArea(), TrackColor);
    for (int i = 0; i < BarCount(); ++i) {
        const TCpuReading& cpu = FReading.Cpus[size_t(i)];
        const int filled = BarPixels(i);
        if (filled < 0)
            continue;
        const QRectF slot = BarSlot(i);
        painter.fillRect(QRectF(slot.left(), slot.bottom() - filled, slot.width(), filled),
                         FLoaded.contains(cpu.Cpu) ? LoadedColor : OtherColor);
    }
    // A second pass puts the marks over full bars and also reaches CPUs that the first one skipped
    // for want of a reading.
    for (int i = 0; i < BarCount(); ++i)
        if (FWrong.contains(FReading.Cpus[size_t(i)].Cpu)) {
            const QRectF slot = BarSlot(i);
            painter.fillRect(QRectF(slot.left(), slot.top(), slot.width(), WrongMarkHeight),
                             WrongColor);
        }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRectF(0, BarArea().bottom() + TextGap, width(), fontMetrics().height()),
                     Qt::AlignHCenter | Qt::AlignTop, SummaryText());
}
