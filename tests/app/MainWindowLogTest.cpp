#include "TheAppData.h"
#include "controls/VarnCheckBox.h"
#include "load/CoreMeter.h"
#include "load/MainWindow.h"
#include "log/RichLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "support/FakeProcessors.h"

#include <QAction>
#include <gtest/gtest.h>

namespace {

class MainWindowLog : public ::testing::Test {
protected:
    void SetUp() override {
        TheAppData();
        Window().hide();
        Log().Clear();
        Log().SetVerbosity(lvVerbose);
        Window().chkAutoOpen->SetChecked(true);
    }
    static TfrmLog& Window() { return *TheAppData().LogWindow(); }
    static TRichLog& Log() { return *Window().Log; }
};

TEST_F(MainWindowLog, TheLogTellsTheRunsStory) {
    FakeProcessors machine(std::vector<int>{0, 2, 5});
    TFrmMain form;
    ASSERT_EQ(Log().LineCount(), 1);
    EXPECT_TRUE(Log().Text().startsWith(
        QStringLiteral("Haldrix %1 on Linux ").arg(TAppData::GetVersionInfo(true))));
    EXPECT_TRUE(Log().Text().endsWith(", 3 CPUs\r\n")) << Log().Text().toStdString();

    Log().Clear();
    form.Cores[1]->SetChecked(true);
    form.Cores[1]->SetChecked(false);
    form.btnStartAll->click();
    form.btnStopAll->click();
    EXPECT_EQ(Log().Text(), "Core 2 loaded on CPU 2\r\nCore 2 released\r\n"
                            "Test all\r\nCore 1 loaded on CPU 0\r\nCore 2 loaded on CPU 2\r\n"
                            "Core 3 loaded on CPU 5\r\n"
                            "Stop all tests\r\nCore 1 released\r\nCore 2 released\r\n"
                            "Core 3 released\r\n");
    EXPECT_FALSE(Window().isVisible());
}

TEST_F(MainWindowLog, AThermalStopIsOneErrorThatOpensTheLog) {
    FakeProcessors machine(2);
    TFrmMain form;
    form.Cores[0]->SetChecked(true);
    Log().Clear();
    Log().SetVerbosity(lvErrors);
    TMachineReading reading;
    reading.Hottest = TTemperature{"coretemp", "Package id 0", 96.0, 0};
    form.Meter->OnReading(reading);
    EXPECT_FALSE(form.Cores[0]->Checked());
    EXPECT_EQ(Log().Text(),
              "Stopped all tests: CPU package at 96 °C reached the limit of 95 °C\r\n");
    EXPECT_TRUE(Window().isVisible());
}

TEST_F(MainWindowLog, ShowLogIsOfferedOnRightClickAndCtrlL) {
    TFrmMain form;
    ASSERT_EQ(form.contextMenuPolicy(), Qt::ActionsContextMenu);
    const QList<QAction*> actions = form.actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), "Show log");
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    actions[0]->trigger();
    EXPECT_TRUE(Window().isVisible());
}

} // namespace
