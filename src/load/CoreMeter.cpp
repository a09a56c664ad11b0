#include "load/CoreMeter.h"

#include "load/ReadingText.h"

#include "platform/os/Processors.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <pthread.h>

namespace {

const QColor LoadedColor(0xf2, 0x6b, 0x2c);
const QColor OtherColor(0x6a, 0x8c, 0xb3);
const QColor TrackColor(0x80, 0x80, 0x80, 0x30);
const QColor WrongColor(0xd0, 0x10, 0x10);
constexpr double WrongMarkHeight = 3;
constexpr int TextGap = 4;

} // namespace

// Reads the machine on a thread of its own, so that a slow sensor never holds up the window.
// The thread shares this state with the meter: a reading stuck in a hung driver may outlive it.
struct TCoreMeter::TReader {
    TReader(QString ProcStat, QString SysfsRoot)
        : Sampler(std::move(ProcStat), std::move(SysfsRoot)) {}

    TMachineSampler Sampler;
    std::mutex Lock;
    std::condition_variable Wake;
    bool Requested = false;
    bool Stopping = false;
    bool Finished = false;
    std::condition_variable Done;
};

namespace {

void ReadOnRequest(std::shared_ptr<TCoreMeter::TReader> Reader,
                   std::function<void(const TMachineReading&)> Deliver) {
    pthread_setname_np(pthread_self(), "core meter");
    std::unique_lock lock(Reader->Lock);
    while (true) {
        Reader->Wake.wait(lock, [&] { return Reader->Requested || Reader->Stopping; });
        if (Reader->Stopping)
            break;
        Reader->Requested = false;
        lock.unlock();
        Deliver(Reader->Sampler.Sample());
        lock.lock();
    }
    Reader->Finished = true;
    Reader->Done.notify_all();
}

} // namespace

TCoreMeter::TCoreMeter(QWidget* Parent, const QString& ProcStat, const QString& SysfsRoot)
    : QWidget(Parent), FReader(std::make_shared<TReader>(ProcStat, SysfsRoot)) {
    FTimer.setInterval(IntervalMs);
    connect(&FTimer, &QTimer::timeout, this, [this] { RequestSample(); });
}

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
}

void TCoreMeter::RequestSample() {
    if (FWaiting)
        return;
    FWaiting = true;
    if (!FThread.joinable()) {
        // Readings come back to the GUI thread as queued calls, and only while the meter lives.
        QPointer<TCoreMeter> meter(this);
        FThread = std::thread(ReadOnRequest, FReader, [meter](const TMachineReading& Reading) {
            QMetaObject::invokeMethod(
                qApp,
                [meter, Reading] {
                    if (meter)
                        meter->Accept(Reading);
                },
                Qt::QueuedConnection);
        });
    }
    std::lock_guard lock(FReader->Lock);
    FReader->Requested = true;
    FReader->Wake.notify_one();
}

void TCoreMeter::Accept(const TMachineReading& Reading) {
    FWaiting = false;
    FReading = Reading;
    update();
    if (OnReading)
        OnReading(FReading);
}

void TCoreMeter::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    RequestSample(); // the first reading only sets the counters off; the next one shows load
    FTimer.start();
}

void TCoreMeter::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    FTimer.stop();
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
    const std::vector<int> ids = Processors::CpuIds();
    const auto box = std::find(ids.begin(), ids.end(), cpu.Cpu);
    const QString name =
        box == ids.end()
            ? QStringLiteral("CPU %1").arg(cpu.Cpu)
            : QStringLiteral("Core %1 (CPU %2)").arg(box - ids.begin() + 1).arg(cpu.Cpu);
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

void TCoreMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(BarArea(), TrackColor);
    for (int i = 0; i < BarCount(); ++i) {
        const TCpuReading& cpu = FReading.Cpus[size_t(i)];
        if (!cpu.BusyPercent)
            continue;
        const QRectF slot = BarSlot(i);
        const double filled = slot.height() * *cpu.BusyPercent / 100.0;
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
