#include "load/CoreMeter.h"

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

const QColor LoadedColor(0xf2, 0x6b, 0x2c);
const QColor OtherColor(0x6a, 0x8c, 0xb3);
const QColor TrackColor(0x80, 0x80, 0x80, 0x30);
const QColor WrongColor(0xd0, 0x10, 0x10);
constexpr double WrongMarkHeight = 3;
constexpr int TextGap = 4;

} // namespace

// Reads the machine on a thread of its own, at its own pace, so that a slow sensor never holds up
// the window and the window wakes only to take a reading. The thread shares this state with the
// meter: a reading stuck in a hung driver may outlive it.
struct TCoreMeter::TReader {
    TReader(QString ProcStat, QString SysfsRoot)
        : Sampler(std::move(ProcStat), std::move(SysfsRoot)) {}

    TMachineSampler Sampler; // only the reading thread touches it
    std::mutex Lock;
    std::condition_variable Wake;
    bool Running = false;
    bool ReadNow = false;
    bool Stopping = false;
    bool Finished = false;
    // The sampler found nothing the GUI thread must not read: the thread handed it over and ended.
    bool HandedOver = false;
    std::condition_variable Done;
    // The newest reading the GUI thread has not taken yet; a busy GUI thread gets the newest one,
    // never a queue of old ones. A lock of its own: taking a reading never waits on the reader.
    std::mutex HandOver;
    std::optional<TMachineReading> Latest;
};

namespace {

using SteadyClock = std::chrono::steady_clock;

void ReadOnSchedule(std::shared_ptr<TCoreMeter::TReader> Reader, std::function<void()> Tell) {
    pthread_setname_np(pthread_self(), "core meter");
    const auto interval = std::chrono::milliseconds(TCoreMeter::IntervalMs);
    std::unique_lock lock(Reader->Lock);
    auto next = SteadyClock::now();
    while (!Reader->Stopping) {
        if (!Reader->Running) {
            Reader->Wake.wait(lock, [&] { return Reader->Running || Reader->Stopping; });
            continue;
        }
        if (Reader->ReadNow) {
            Reader->ReadNow = false;
            next = SteadyClock::now();
        }
        if (SteadyClock::now() < next) {
            Reader->Wake.wait_until(lock, next, [&] {
                return !Reader->Running || Reader->ReadNow || Reader->Stopping;
            });
            continue;
        }
        next = SteadyClock::now() + interval;
        lock.unlock();
        TMachineReading reading = Reader->Sampler.Sample();
        bool told = false;
        {
            std::lock_guard handOver(Reader->HandOver);
            told = Reader->Latest.has_value();
            Reader->Latest = std::move(reading);
        }
        lock.lock();
        Reader->HandedOver = Reader->Sampler.ProcStatOnly();
        if (!told)
            Tell();
        if (Reader->HandedOver)
            break;
    }
    Reader->Finished = true;
    Reader->Done.notify_all();
}

} // namespace

TCoreMeter::TCoreMeter(QWidget* Parent, const QString& ProcStat, const QString& SysfsRoot)
    : QWidget(Parent), FReader(std::make_shared<TReader>(ProcStat, SysfsRoot)) {}

// Waits a moment for the reader to end; one held up in a hung driver is left to end on its own.
TCoreMeter::~TCoreMeter() {
    if (!FThread.joinable())
        return;
    std::unique_lock lock(FReader->Lock);
    FReader->Stopping = true;
    FReader->Wake.notify_all();
    const bool ended = FReader->Done.wait_for(lock, std::chrono::milliseconds(500),
                                              [&] { return FReader->Finished; });
    lock.unlock();
    if (ended)
        FThread.join();
    else
        FThread.detach();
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
    return FShown && FWatched != nullptr && FWatched->isExposed();
}

// A meter that comes on screen catches up at once instead of waiting out the interval.
void TCoreMeter::FollowScreen() {
    const bool onScreen = OnScreen();
    const bool cameOn = onScreen && !FWasOnScreen;
    FWasOnScreen = onScreen;
    SetSampling(onScreen || !FLoaded.isEmpty(), cameOn);
}

void TCoreMeter::SetSampling(bool Sampling, bool ReadNow) {
    ReadNow = Sampling && (ReadNow || !FSampling);
    if (Sampling == FSampling && !ReadNow)
        return;
    FSampling = Sampling;
    if (FReadHere) {
        Sampling ? FReadTimer.start() : FReadTimer.stop();
        if (ReadNow)
            QMetaObject::invokeMethod(this, &TCoreMeter::ReadHere, Qt::QueuedConnection);
        return;
    }
    if (Sampling && !FThread.joinable()) {
        // Readings come back to the GUI thread as queued calls, and only while the meter lives.
        QPointer<TCoreMeter> meter(this);
        FThread = std::thread(ReadOnSchedule, FReader, [meter] {
            QMetaObject::invokeMethod(
                qApp,
                [meter] {
                    if (meter)
                        meter->Accept();
                },
                Qt::QueuedConnection);
        });
    }
    if (!FThread.joinable())
        return;
    std::lock_guard lock(FReader->Lock);
    FReader->Running = Sampling;
    FReader->ReadNow = ReadNow;
    FReader->Wake.notify_one();
}

// Without sensors the GUI thread reads /proc/stat on its own timer: it has to wake to paint
// anyway, and a second thread would only add its own wake-ups.
void TCoreMeter::TakeOverReading() {
    if (FThread.joinable())
        FThread.join();
    FReadHere = true;
    FReadTimer.setInterval(IntervalMs);
    connect(&FReadTimer, &QTimer::timeout, this, &TCoreMeter::ReadHere);
    if (FSampling)
        FReadTimer.start();
}

void TCoreMeter::ReadHere() {
    {
        std::lock_guard handOver(FReader->HandOver);
        FReader->Latest = FReader->Sampler.Sample();
    }
    Accept();
}

void TCoreMeter::Accept() {
    if (!FReadHere) {
        std::unique_lock lock(FReader->Lock);
        if (FReader->HandedOver) {
            lock.unlock();
            TakeOverReading();
        }
    }
    {
        std::lock_guard handOver(FReader->HandOver);
        if (!FReader->Latest)
            return;
        FReading = std::move(*FReader->Latest);
        FReader->Latest.reset();
    }
    // Each paint costs a round trip to the display: one that would draw the same is left out.
    if (OnScreen() && Picture() != FPainted)
        update();
    if (OnReading)
        OnReading(FReading);
}

void TCoreMeter::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    FShown = true;
    QWindow* handle = window()->windowHandle();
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
    const double pitch = area.width() / std::max(1, BarCount());
    const double gap = pitch >= 4 ? 1 : 0;
    return QRectF(area.left() + Index * pitch, area.top(), pitch - gap, area.height());
}

int TCoreMeter::BarAt(QPoint Where) const {
    const QRectF area = BarArea();
    if (BarCount() == 0 || !area.contains(Where))
        return -1;
    const int index = int((Where.x() - area.left()) * BarCount() / area.width());
    return std::clamp(index, 0, BarCount() - 1);
}

QString TCoreMeter::BarHint(int Index) const {
    if (Index < 0 || Index >= BarCount())
        return {};
    const TCpuReading& cpu = FReading.Cpus[size_t(Index)];
    const int core = Processors::CoreOfCpu(cpu.Cpu);
    const QString name = core == 0 ? QStringLiteral("CPU %1").arg(cpu.Cpu)
                                   : QStringLiteral("Core %1 (CPU %2)").arg(core).arg(cpu.Cpu);
    const QString busy = cpu.BusyPercent
                             ? QStringLiteral("%1 % busy").arg(std::lround(*cpu.BusyPercent))
                             : QStringLiteral("n/a");
    const QString hint = QStringLiteral("%1: %2, %3, %4")
                             .arg(name, busy, ClockText(cpu.GHz), DegreesText(cpu.Celsius));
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
    update();
}

int TCoreMeter::BarPixels(int Index) const {
    const std::optional<double>& busy = FReading.Cpus[size_t(Index)].BusyPercent;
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
