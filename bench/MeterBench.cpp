// SPDX-License-Identifier: GPL-3.0-or-later
// What the live per-core meter costs: one refresh (read and paint) on small and large fake
// machines; how often the idle program wakes with the meter on screen (and with the history chart
// under it), beside a plain Qt window
// whose one widget reads /proc/stat and repaints twice a second, and with the window minimised,
// unmapped and hidden; the idle program's own CPU use with the meter shown and hidden; how busy
// the loaded cores stay with the meter shown and hidden, all in one run. Under an X display
// (bench/run_meter_bench.sh starts a private Xvfb) the window is also unmapped as a window
// manager unmaps it; on the offscreen platform that line reads n/a.
#include "load/MachineWatch.h"
#include "load/window/CoreMeter.h"
#include "load/window/MainWindow.h"
#include "platform/os/Processors.h"
#include "platform/ui/Button.h"
#include "support/ProcFs.h"
#include "support/ThrowAwayHome.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

void WriteFile(const QString& Path, const QByteArray& Content) {
    QDir().mkpath(QFileInfo(Path).path());
    QFile file(Path);
    if (file.open(QIODevice::WriteOnly))
        file.write(Content);
}

// A machine of `Cpus` CPUs with clocks and a coretemp chip of one sensor per core.
void WriteFakeMachine(const QString& Root, int Cpus) {
    QByteArray stat = "cpu  1 2 3 4 5 6 7 8 0 0\n";
    for (int cpu = 0; cpu < Cpus; ++cpu) {
        stat += QStringLiteral("cpu%1 %2 0 0 %3 0 0 0 0 0 0\n")
                    .arg(cpu)
                    .arg(cpu * 7)
                    .arg(1000)
                    .toLatin1();
        const QString folder = Root + QStringLiteral("/sys/devices/system/cpu/cpu%1/").arg(cpu);
        WriteFile(folder + "cpufreq/scaling_cur_freq", "3400000\n");
        WriteFile(folder + "topology/physical_package_id", "0\n");
        WriteFile(folder + "topology/core_id", QByteArray::number(cpu) + '\n');
        const QString input = Root + QStringLiteral("/sys/class/hwmon/hwmon0/temp%1_").arg(cpu + 2);
        WriteFile(input + "input", "60000\n");
        WriteFile(input + "label", QStringLiteral("Core %1\n").arg(cpu).toLatin1());
    }
    WriteFile(Root + "/sys/class/hwmon/hwmon0/name", "coretemp\n");
    WriteFile(Root + "/sys/class/hwmon/hwmon0/temp1_input", "70000\n");
    WriteFile(Root + "/sys/class/hwmon/hwmon0/temp1_label", "Package id 0\n");
    WriteFile(Root + "/stat", stat);
}

struct Refresh {
    double ReadUs = 0;
    double PaintUs = 0;
};

// Median over many refreshes: read the machine, then paint the meter into an image.
Refresh MeasureRefresh(int Cpus) {
    QTemporaryDir root;
    WriteFakeMachine(root.path(), Cpus);
    TMachineSampler sampler(root.path() + "/stat", root.path() + "/sys");
    TMachineWatch watch(root.path() + "/stat", root.path() + "/sys");
    TCoreMeter meter(nullptr, watch);
    meter.resize(138, 110);
    QImage image(meter.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> reads, paints;
    for (int i = 0; i < 200; ++i) {
        const auto start = Clock::now();
        sampler.Sample();
        const auto read = Clock::now();
        meter.render(&image);
        const auto painted = Clock::now();
        reads.push_back(std::chrono::duration<double, std::micro>(read - start).count());
        paints.push_back(std::chrono::duration<double, std::micro>(painted - read).count());
    }
    std::nth_element(reads.begin(), reads.begin() + 100, reads.end());
    std::nth_element(paints.begin(), paints.begin() + 100, paints.end());
    return {reads[100], paints[100]};
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void RunEventLoopFor(int Ms) {
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The program's own CPU use while it sits idle for `Ms`, in percent of one CPU.
double IdleCpuPercent(int Ms) {
    const double before = ProcessCpuSeconds();
    RunEventLoopFor(Ms);
    return 100.0 * (ProcessCpuSeconds() - before) / (Ms / 1000.0);
}

// Mean busy share of the CPUs in `Cpus` over `Ms` of the event loop.
double LoadedBusyPercent(const std::vector<int>& Cpus, int Ms) {
    const auto before = SampleCpus();
    RunEventLoopFor(Ms);
    const auto after = SampleCpus();
    double sum = 0;
    for (int cpu : Cpus)
        sum += BusyPercent(before[size_t(cpu)], after[size_t(cpu)]);
    return sum / double(Cpus.size());
}

// Every time a thread of this process went off its CPU, voluntarily or not, so far; threads
// that have ended count too.
long long ContextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// How often the program woke per second while it sat idle for `Ms`.
double WakeUpsPerSecond(int Ms) {
    const long long before = ContextSwitches();
    RunEventLoopFor(Ms);
    return double(ContextSwitches() - before) / (Ms / 1000.0);
}

// The anchor: a plain Qt window whose one widget reads /proc/stat and repaints twice a second.
class TProcStatWidget : public QWidget {
public:
    TProcStatWidget() {
        connect(&FTimer, &QTimer::timeout, this, [this] {
            const std::vector<TCpuTicks> ticks = CpuTicks::Read();
            FBusy.clear();
            for (size_t i = 0; i < ticks.size() && i < FLast.size(); ++i)
                FBusy.push_back(CpuTicks::BusyPercent(FLast[i], ticks[i]).value_or(0));
            FLast = ticks;
            update();
        });
        FTimer.start(500);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const double pitch = width() / std::max<double>(1, double(FBusy.size()));
        for (size_t i = 0; i < FBusy.size(); ++i)
            painter.fillRect(QRectF(double(i) * pitch, height() * (1 - FBusy[i] / 100), pitch - 1,
                                    height() * FBusy[i] / 100),
                             Qt::blue);
    }

private:
    QTimer FTimer;
    std::vector<TCpuTicks> FLast;
    std::vector<double> FBusy;
};

// Unmaps the window as a window manager does: the X server takes it off the screen; the
// program is told only by the window system. Nothing where there is no X display.
bool UnmapOnX(QWidget& Window) {
    auto* x = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x == nullptr)
        return false;
    xcb_unmap_window(x->connection(), xcb_window_t(Window.winId()));
    xcb_flush(x->connection());
    return true;
}

void MapOnX(QWidget& Window) {
    auto* x = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_map_window(x->connection(), xcb_window_t(Window.winId()));
    xcb_flush(x->connection());
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    UseThrowAwayHome(home);
    QApplication application(argc, argv);

    std::printf("%-34s %12s %12s\n", "meter refresh (median of 200)", "read", "paint");
    for (int cpus : {2, 130}) {
        const Refresh refresh = MeasureRefresh(cpus);
        std::printf("  %3d fake CPUs %31.1f us %9.1f us\n", cpus, refresh.ReadUs, refresh.PaintUs);
    }

    constexpr int WakeMs = 10000;
    std::printf("\nwake-ups per second of the idle program, every worker parked, over %d s\n",
                WakeMs / 1000);
    double anchorWakes = 0;
    {
        QWidget anchor;
        anchor.resize(288, 512);
        auto* bars = new TProcStatWidget;
        bars->setParent(&anchor);
        bars->setGeometry(138, 186, 138, 110);
        anchor.show();
        RunEventLoopFor(1000);
        anchorWakes = WakeUpsPerSecond(WakeMs);
    }
    RunEventLoopFor(500);
    const double nothingShown = WakeUpsPerSecond(WakeMs);

    TFrmMain form;
    form.show();
    RunEventLoopFor(1000);
    const double meterShown = WakeUpsPerSecond(WakeMs);
    form.actChart->trigger();
    RunEventLoopFor(1000);
    const double chartShown = WakeUpsPerSecond(WakeMs);
    const double chartIdle = IdleCpuPercent(10000);
    form.actChart->trigger();
    RunEventLoopFor(500);
    form.showMinimized();
    RunEventLoopFor(500);
    const double minimised = WakeUpsPerSecond(WakeMs);
    form.showNormal();
    RunEventLoopFor(500);
    std::optional<double> unmapped;
    if (UnmapOnX(form)) {
        RunEventLoopFor(500);
        unmapped = WakeUpsPerSecond(WakeMs);
        MapOnX(form);
    }
    form.hide();
    RunEventLoopFor(500);
    const double hidden = WakeUpsPerSecond(WakeMs);
    form.show();
    RunEventLoopFor(1000);
    std::printf("  anchor: plain window reading /proc/stat twice a second %6.1f\n", anchorWakes);
    std::printf("  no window %47.1f\n", nothingShown);
    std::printf("  meter on screen %39.1f  x anchor %.2f\n", meterShown, meterShown / anchorWakes);
    std::printf("  meter and history chart on screen %21.1f  x anchor %.2f\n", chartShown,
                chartShown / anchorWakes);
    std::printf("  window minimised %38.1f\n", minimised);
    if (unmapped)
        std::printf("  window unmapped %39.1f\n", *unmapped);
    else
        std::printf("  window unmapped %39s\n", "n/a (no X display)");
    std::printf("  window hidden %41.1f\n", hidden);

    const double idleShown = IdleCpuPercent(10000);
    form.Meter->hide();
    RunEventLoopFor(500);
    const double idleHidden = IdleCpuPercent(10000);
    std::printf("\nidle program, every worker suspended, over 10 s (%% of one CPU)\n");
    std::printf("  meter shown %8.2f %%\n  meter hidden %7.2f %%\n", idleShown, idleHidden);
    std::printf("  meter and history chart shown %6.2f %%\n", chartIdle);

    const std::vector<int> cpus = Processors::CpuIds();
    form.btnStartAll->click();
    RunEventLoopFor(500);
    const double busyHidden = LoadedBusyPercent(cpus, 5000);
    form.Meter->show();
    RunEventLoopFor(500);
    const double busyShown = LoadedBusyPercent(cpus, 5000);
    form.btnStopAll->click();
    std::printf("\nevery core loaded, mean busy share of the loaded CPUs over 5 s\n");
    std::printf("  meter hidden %7.2f %%\n  meter shown %8.2f %%\n  ratio shown/hidden %.4f\n",
                busyHidden, busyShown, busyShown / busyHidden);
    return 0;
}
