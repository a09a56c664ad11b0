// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/window/CoreMeter.h"
#include "load/MachineWatch.h"
#include "support/FakeProcessors.h"
#include "support/FakeSysfs.h"
#include "support/ProcFs.h"
#include "support/TempFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A /proc/stat of `Cpus` CPUs, each with `Busy` of every 1000 ticks busy so far.
QByteArray ProcStat(int Cpus, const std::vector<int>& Busy = {}) {
    QByteArray text = "cpu  1 2 3 4 5 6 7 8 0 0\n";
    for (int cpu = 0; cpu < Cpus; ++cpu) {
        const int busy = cpu < int(Busy.size()) ? Busy[size_t(cpu)] : 0;
        text += QStringLiteral("cpu%1 %2 0 0 %3 0 0 0 0 0 0\n")
                    .arg(cpu)
                    .arg(busy)
                    .arg(1000 - busy)
                    .toLatin1();
    }
    return text + "intr 1 2 3\n";
}

class CoreMeter : public ::testing::Test {
protected:
    // Shows the meter and waits for `Count` readings.
    bool WaitForReadings(TCoreMeter& Meter, int Count) {
        int seen = 0;
        Meter.OnReading = [&](const TMachineReading&) {
            ++seen;
        };
        Meter.show();
        QDeadlineTimer deadline(5000);
        while (seen < Count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return seen >= Count;
    }

    TempFiles files;
    FakeSysfs sys;
};

TEST_F(CoreMeter, OneBarPerCpuOfTheMachineHoweverMany) {
    for (int cpus : {2, 16, 20, 130}) {
        TMachineWatch watch(files.Write(ProcStat(cpus)), sys.Root());
        TCoreMeter meter(nullptr, watch);
        meter.resize(138, 110);
        ASSERT_TRUE(WaitForReadings(meter, 1)) << cpus;
        ASSERT_EQ(meter.BarCount(), cpus);
        // Thinner, never fewer: every bar has room of its own, side by side inside the meter.
        for (int i = 0; i < cpus; ++i) {
            const QRectF bar = meter.BarSlot(i);
            EXPECT_GT(bar.width(), 0) << cpus << " " << i;
            EXPECT_LE(bar.right(), meter.width() + 1e-9);
            if (i > 0) {
                EXPECT_GE(bar.left(), meter.BarSlot(i - 1).right() - 1e-9);
            }
            EXPECT_EQ(meter.BarAt(bar.center().toPoint()), i) << cpus;
        }
    }
}

TEST_F(CoreMeter, HintsTellBusyClockAndTemperatureOrNa) {
    FakeProcessors machine(std::vector<int>{0, 2}); // CPU 1 is outside the process's set
    const QString stat = files.Write(ProcStat(3, {100, 200, 300}));
    sys.AddCpu(2, 0, 1, 3400000);
    sys.AddCpu(0, 0, 0, -1);
    sys.AddChip(0, "coretemp", {{"Package id 0", 75000}, {"Core 0", 64000}, {"Core 1", 71000}});
    TMachineWatch watch(stat, sys.Root());
    TCoreMeter meter(nullptr, watch);
    int readings = 0;
    meter.OnReading = [&](const TMachineReading&) {
        // After the first reading CPU 0 idles, CPU 1 is half and CPU 2 fully busy.
        if (++readings == 1) {
            QFile file(stat);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("cpu0 100 0 0 1100 0 0 0 0 0 0\ncpu1 700 0 0 1300 0 0 0 0 0 0\n"
                       "cpu2 1300 0 0 700 0 0 0 0 0 0\n");
        }
    };
    meter.show();
    QDeadlineTimer deadline(5000);
    while (readings < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(readings, 2);
    EXPECT_EQ(meter.BarHint(0), "Core 1 (CPU 0): 0 % busy, 64 °C, clock n/a");
    EXPECT_EQ(meter.BarHint(1), "CPU 1: 50 % busy, 75 °C, clock n/a");
    EXPECT_EQ(meter.BarHint(2), "Core 2 (CPU 2): 100 % busy, 71 °C, 3.40 GHz");
    EXPECT_EQ(meter.SummaryText(), "Hottest: 75 °C · 3.40 GHz");
}

TEST_F(CoreMeter, AMachineThatTellsNothingShowsNa) {
    FakeProcessors machine(std::vector<int>{0});
    TMachineWatch watch(files.Write(ProcStat(2)), sys.Root());
    TCoreMeter meter(nullptr, watch);
    ASSERT_TRUE(WaitForReadings(meter, 1));
    EXPECT_EQ(meter.BarHint(1), "CPU 1: busy n/a, temperature n/a, clock n/a");
    EXPECT_EQ(meter.SummaryText(), "Temperature: n/a");
}

// The meter's reading thread, by the name it gives itself; 0 while it has none.
pid_t ReaderThread() {
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "machine watch")
            return pid_t(task.toInt());
    }
    return 0;
}

// The meter as the main window holds it: a child of a top-level window that the user shows,
// minimises, hides and shows again.
class MeterOffScreen : public CoreMeter {
protected:
    // A machine with a sensor: sysfs stays off the GUI thread, on the meter's own.
    MeterOffScreen() : meter(MakeMeter(window, watch, files, sys)) {
        window.resize(288, 512);
        meter->setGeometry(138, 186, 138, 110);
        meter->OnReading = [this](const TMachineReading&) {
            ++readings;
        };
    }
    bool WaitForReadings(int Count) {
        QDeadlineTimer deadline(5000);
        while (readings < Count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return readings >= Count;
    }
    // Readings and wake-ups of the reading thread over three intervals, once a reading that was
    // under way when the window left has come in.
    std::pair<int, long long> QuietOver() {
        QDeadlineTimer settle(100);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const int before = readings;
        const long long switches = SampleThread(ReaderThread()).ContextSwitches;
        QDeadlineTimer deadline(3 * TCoreMeter::IntervalMs);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return {readings - before, SampleThread(ReaderThread()).ContextSwitches - switches};
    }

    static TCoreMeter* MakeMeter(QWidget& window, std::unique_ptr<TMachineWatch>& watch,
                                 TempFiles& files, FakeSysfs& sys) {
        sys.AddChip(0, "coretemp", {{"Package id 0", 50000}});
        watch = std::make_unique<TMachineWatch>(files.Write(ProcStat(2)), sys.Root());
        return new TCoreMeter(&window, *watch);
    }

    std::unique_ptr<TMachineWatch> watch; // outlives the window's meter
    QWidget window;
    TCoreMeter* meter;
    int readings = 0;
};

// Where sysfs tells nothing, only /proc/stat is read, on the GUI thread's own timer: no thread
// adds wake-ups of its own, and the window still stops reading off screen.
TEST_F(CoreMeter, AMachineWithoutSensorsIsReadWithoutAThreadOfItsOwn) {
    TMachineWatch watch(files.Write(ProcStat(2)), sys.Root());
    QWidget window;
    auto* meter = new TCoreMeter(&window, watch);
    int readings = 0;
    meter->OnReading = [&](const TMachineReading&) {
        ++readings;
    };
    window.show();
    QDeadlineTimer deadline(5000);
    while (readings < 3 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(readings, 3) << "readings go on after the first";
    EXPECT_EQ(ReaderThread(), 0) << "the reading thread is still there";
    EXPECT_EQ(meter->BarCount(), 2);
    window.hide();
    EXPECT_FALSE(meter->Sampling());
    const int before = readings;
    QDeadlineTimer quiet(3 * TCoreMeter::IntervalMs);
    while (!quiet.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(readings, before);
}

TEST_F(MeterOffScreen, NothingLoadedNothingWakesOffScreenAndItCatchesUpWhenShown) {
    struct Case {
        const char* how;
        void (*leave)(QWidget&);
    };
    const Case cases[] = {
        {"minimised",
         [](QWidget& w) {
             w.showMinimized();
         }},
        {"hidden",
         [](QWidget& w) {
             w.hide();
         }},
    };
    for (const Case& c : cases) {
        window.showNormal();
        ASSERT_TRUE(WaitForReadings(readings + 2)) << c.how;
        ASSERT_NE(ReaderThread(), 0);
        c.leave(window);
        EXPECT_FALSE(meter->Sampling()) << c.how;
        const auto [read, woke] = QuietOver();
        EXPECT_EQ(read, 0) << c.how;
        EXPECT_EQ(woke, 0) << c.how << ": the reading thread woke while nothing was on screen";
        window.showNormal();
        EXPECT_TRUE(WaitForReadings(readings + 1)) << c.how << ": no reading once shown again";
    }
}

// The thermal stop acts on readings: with cores loaded it must see them with the window
// minimised or hidden, though nothing is drawn.
TEST_F(MeterOffScreen, LoadedCoresKeepTheReadingsComingOffScreen) {
    window.show();
    ASSERT_TRUE(WaitForReadings(1));
    meter->SetLoadedCpus({0});
    for (auto leave : {&QWidget::showMinimized, &QWidget::hide}) {
        (window.*leave)();
        EXPECT_TRUE(meter->Sampling());
        const int before = readings;
        EXPECT_TRUE(WaitForReadings(before + 2)) << "the thermal stop would go blind";
        window.showNormal();
    }
    meter->SetLoadedCpus({});
    window.hide();
    EXPECT_FALSE(meter->Sampling()) << "released and off screen";
    EXPECT_EQ(QuietOver().first, 0);
}

} // namespace
