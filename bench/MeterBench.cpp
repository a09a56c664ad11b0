// What the live per-core meter costs: one refresh (read and paint) on small and large fake
// machines, the idle program's own CPU use with the meter shown and hidden, and how busy the
// loaded cores stay with the meter shown and hidden, all in one run.
#include "load/CoreMeter.h"
#include "load/MainWindow.h"
#include "platform/os/Processors.h"
#include "platform/ui/Button.h"
#include "support/ProcFs.h"
#include "support/ThrowAwayHome.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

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
    TCoreMeter meter(nullptr, root.path() + "/stat", root.path() + "/sys");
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

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    UseThrowAwayHome(home);
    QApplication application(argc, argv);

    std::printf("%-34s %12s %12s\n", "meter refresh (median of 200)", "read", "paint");
    for (int cpus : {2, 130}) {
        const Refresh refresh = MeasureRefresh(cpus);
        std::printf("  %3d fake CPUs %31.1f us %9.1f us\n", cpus, refresh.ReadUs, refresh.PaintUs);
    }

    TFrmMain form;
    form.show();
    RunEventLoopFor(1000);
    const double idleShown = IdleCpuPercent(10000);
    form.Meter->hide();
    RunEventLoopFor(500);
    const double idleHidden = IdleCpuPercent(10000);
    std::printf("\nidle program, every worker suspended, over 10 s (%% of one CPU)\n");
    std::printf("  meter shown %8.2f %%\n  meter hidden %7.2f %%\n", idleShown, idleHidden);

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
