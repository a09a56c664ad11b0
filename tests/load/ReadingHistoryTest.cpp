// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/window/ReadingHistory.h"
#include "controls/HistoryChart.h"
#include "controls/VarnCheckBox.h"
#include "load/window/CoreMeter.h"
#include "load/window/MainWindow.h"
#include "platform/ui/Image.h"
#include "support/FakeProcessors.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TMachineReading Reading(double Busy, std::optional<double> Celsius = std::nullopt) {
    TMachineReading reading;
    reading.Cpus = {{0, Busy, 4.0, Celsius}, {3, 100 - Busy, std::nullopt, 70.0}};
    return reading;
}

// "seconds=busy" of a line's points, "-" for a break.
std::string Points(const TChartLine& Line) {
    QStringList out;
    for (const auto& [at, value] : Line.Points)
        out << QStringLiteral("%1=%2").arg(at).arg(value ? QString::number(*value) : "-");
    return out.join(' ').toStdString();
}

bool WaitUntil(const std::function<bool()>& Done) {
    QDeadlineTimer deadline(3000);
    while (!Done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return Done();
}

} // namespace

// Ten minutes are kept and no more; each core's line has its own CPU's values, unknown where the
// machine told nothing, and breaks where the watch stopped reading.
TEST(ReadingHistory, KeepsTenMinutesOfEachCoresCpuAndBreaksWhereNothingWasRead) {
    TReadingHistory history;
    const auto start = TReadingHistory::TClock::time_point() + 1h;
    history.Add(Reading(10), start - 11min);
    history.Add(Reading(20, 55.0), start);
    history.Add(Reading(30), start + 500ms);
    history.Add(Reading(40), start + 60s); // the watch rested in between
    EXPECT_EQ(history.Size(), 3u) << "the reading from eleven minutes before is gone";

    const TChartData chart = history.Chart({{1, 0}, {4, 3}}, start + 60s);
    EXPECT_EQ(chart.From, -600);
    EXPECT_EQ(chart.To, 0);
    ASSERT_EQ(chart.Busy.size(), 2u);
    EXPECT_EQ(chart.Busy[0].Core, 1);
    EXPECT_EQ(Points(chart.Busy[0]), "-60=20 -59.5=30 0=- 0=40");
    EXPECT_EQ(Points(chart.Busy[1]), "-60=80 -59.5=70 0=- 0=60");
    EXPECT_EQ(Points(chart.Celsius[0]), "-60=55 -59.5=- 0=- 0=-");
    EXPECT_EQ(Points(chart.GHz[1]), "-60=- -59.5=- 0=- 0=-");
    // A CPU that was never read still has its moments, each unknown.
    EXPECT_EQ(Points(history.Chart({{2, 7}}, start + 60s).Busy[0]), "-60=- -59.5=- 0=- 0=-");
}

// Hidden at first, so the window keeps its designed size; Ctrl+H and the context menu's item
// grow the window for it and take it away again. While it shows, each reading draws the loaded
// cores; hidden, readings only go into the history.
TEST(MainWindowChart, ShowsOnRequestBelowTheWindowAndDrawsTheLoadedCores) {
    FakeProcessors machine(2);
    TFrmMain form;
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return form.windowHandle()->isExposed(); }));
    const QSize small = form.size();
    EXPECT_FALSE(form.Chart->isVisible());
    ASSERT_NE(form.actChart, nullptr);
    EXPECT_TRUE(form.actions().contains(form.actChart)) << "in the context menu";
    EXPECT_EQ(form.actChart->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));

    form.Cores[1]->SetChecked(true);
    form.Meter->OnReading(Reading(50));
    EXPECT_EQ(form.History.Size(), 1u);
    EXPECT_EQ(form.Chart->Paints(), 0) << "a hidden chart paints";

    form.actChart->trigger();
    EXPECT_TRUE(form.Chart->isVisible());
    EXPECT_GT(form.height(), small.height());
    EXPECT_EQ(form.width(), small.width());
    EXPECT_LE(form.Chart->geometry().bottom(), form.ClientHeight());
    EXPECT_GE(form.Chart->geometry().top(), form.Logo->geometry().bottom());
    form.Meter->OnReading(Reading(60));
    ASSERT_EQ(form.Chart->Data().Busy.size(), 1u) << "only the loaded core";
    EXPECT_EQ(form.Chart->Data().Busy[0].Core, 2);
    EXPECT_TRUE(WaitUntil([&] { return form.Chart->Paints() > 0; }));

    form.actChart->trigger();
    EXPECT_FALSE(form.Chart->isVisible());
    EXPECT_EQ(form.size(), small);
    form.Cores[1]->SetChecked(false);
}
