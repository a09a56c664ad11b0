// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/window/MainWindow.h"
#include "common/SystemFolders.h"
#include "controls/InternetLabel.h"
#include "controls/VarnCheckBox.h"
#include "controls/VarnSpinEditSplit.h"
#include "load/ThermalStop.h"
#include "load/kinds/LoadKind.h"
#include "load/window/CoreMeter.h"
#include "load/window/HomePage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/GroupBox.h"
#include "platform/ui/Label.h"
#include "platform/ui/LabeledEdit.h"
#include "support/FakeProcessors.h"
#include "support/MessageBoxRecorder.h"
#include "support/PlainProcessor.h"
#include "support/ProcFs.h"
#include "support/ShellRecorder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Core numbers start at 1, the worker list at 0. The pool must exist and hold a worker for the
// core, otherwise at() throws.
bool Running(const TFrmMain& form, int core) {
    return !form.Pool.Threads()->at(size_t(core - 1))->Suspended();
}

// Counts the clicks of every core box on top of the window's own handling.
std::shared_ptr<std::vector<int>> CountClicks(TFrmMain& form) {
    // The test and the handlers share the list, so it lives as long as either of them needs it.
    auto clicked = std::make_shared<std::vector<int>>();
    for (TVarnCheckBox* box : form.Cores) {
        // The capture takes the window's own handler before the assignment replaces it. The number
        // is recorded first and the handler runs after it, so the list keeps the order of the
        // clicks and the window still reacts.
        box->OnClick = [clicked, handler = box->OnClick](TComponent* sender) {
            clicked->push_back(int(sender->Tag));
            handler(sender);
        };
    }
    return clicked;
}

TEST(MainWindow, IsLaidOutAsDescribed) {
    FakeProcessors machine(4);
    TFrmMain form;
    EXPECT_EQ(form.Name(), "FrmMain");
    EXPECT_EQ(form.Caption(), "Haldrix");
    EXPECT_EQ(form.ClientWidth(), 288);
    EXPECT_EQ(form.ClientHeight(), 512);
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "a tool window keeps its size";
    EXPECT_EQ(form.AlphaBlendValue(), 245);
    EXPECT_EQ(form.SnapBuffer, 5);

    // All 16 boxes are there although the machine has 4 processors. The cast below relies on the
    // group box holding nothing but core boxes.
    const std::vector<TControl*> boxes = form.grpCores->Controls();
    ASSERT_EQ(boxes.size(), 16u);
    for (int k = 1; k <= 16; ++k) {
        auto* box = static_cast<TVarnCheckBox*>(boxes[size_t(k - 1)]);
        EXPECT_EQ(box->Name(), QString("Core%1").arg(k));
        EXPECT_EQ(box->Caption(), QString("Core %1").arg(k));
        EXPECT_EQ(box->Tag, k);
        EXPECT_EQ(box->Left(), k <= 8 ? 30 : 29);
        EXPECT_TRUE(box->AutoSize());
        EXPECT_FALSE(box->TabStop());
        EXPECT_EQ(box->Owner(), &form) << "owned by the form, placed in the group box";
    }
    // Cores[9] is "Core 10", one digit longer than "Core 1", so a fitted width has to be larger.
    EXPECT_GT(form.Cores[9]->Width(), form.Cores[0]->Width()) << "widths fitted to captions";
    EXPECT_LT(form.Cores[0]->Width(), 97);
    EXPECT_FALSE(form.edtMask->Visible());
    // A child of a window that was never shown is not visible, so without this call the loop below
    // would pass whatever the labels say.
    form.show();
    for (const QLabel* label : form.findChildren<QLabel*>())
        EXPECT_FALSE(label->isVisible() && label->text() == "Core(s) to test")
            << "the hidden mask edit's caption shows";
    EXPECT_EQ(form.edtMask->LabelCaption(), "Core(s) to test");
    EXPECT_EQ(form.btnNew->Hint(), "Start an instance of itself");
    EXPECT_EQ(form.btnTaskMgr->Hint(), "Run Task Manager");
}

// Every kind of the processor family is offered; those this processor cannot run are shown
// disabled, saying why.
TEST(MainWindow, TheLoadChoiceOffersEveryKindAndDisablesWhatCannotRun) {
    PlainProcessor plain;
    TFrmMain form;
    EXPECT_EQ(form.lblLoadKind->Caption(), "Load:");
    EXPECT_LT(form.cmbLoadKind->geometry().bottom(), form.lblCoresTotal->Top())
        << "above the count";
    const auto kinds = LoadKinds();
    ASSERT_EQ(form.cmbLoadKind->count(), int(kinds.size()));
    EXPECT_EQ(form.cmbLoadKind->ItemIndex(), 0);
    EXPECT_EQ(form.cmbLoadKind->itemText(0), "Spin");
    // The enabled state and the tooltip belong to the items of the model, which the combo box
    // itself does not offer. A different kind of model would give null here.
    const auto* items = qobject_cast<const QStandardItemModel*>(form.cmbLoadKind->model());
    ASSERT_NE(items, nullptr);
    for (int k = 0; k < int(kinds.size()); ++k) {
        const TLoadKind& kind = kinds[size_t(k)];
        const TKindSupport support = KindSupport(kind);
        EXPECT_EQ(items->item(k)->isEnabled(), support.Supported) << kind.Key;
        // Why it cannot run, or what the library it runs chose here.
        const std::string hint = !support.Supported       ? support.Reason
                                 : kind.Detail != nullptr ? kind.Detail()
                                                          : std::string();
        EXPECT_EQ(items->item(k)->toolTip().toStdString(), hint) << kind.Key;
    }
}

// Each kind's caption shows whole in the closed box, whose column, the meter's last bar
// included, keeps as much room to the window's right edge as the core group keeps to its left.
TEST(MainWindow, TheRightColumnShowsEveryKindWholeAndKeepsAMargin) {
    FakeProcessors machine(4);
    TFrmMain form;
    form.show();
    const int margin = form.grpCores->Left();
    EXPECT_GT(margin, 0);
    // The meter's bars share its whole width: its edge is the last bar's.
    EXPECT_EQ(form.ClientWidth() - (form.Meter->geometry().right() + 1), margin);
    for (const QWidget* control : std::initializer_list<const QWidget*>{
             form.lblLoadKind, form.cmbLoadKind, form.lblCoresTotal, form.spnStopTemperature,
             form.chkBursts, form.btnStartAll, form.btnNew})
        EXPECT_GE(form.ClientWidth() - (control->geometry().right() + 1), margin)
            << control->objectName().toStdString();
    EXPECT_EQ(form.cmbLoadKind->geometry().right(), form.Meter->geometry().right());
    TComboBox& box = *form.cmbLoadKind;
    EXPECT_EQ(box.Left(), form.grpCores->Left() + form.grpCores->Width() + margin)
        << "the box takes the free room beside the core group";
    QStyleOptionComboBox option;
    option.initFrom(&box);
    const QRect field = box.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, &box);
    EXPECT_GE(field.width(), box.fontMetrics().horizontalAdvance("Integer, checked"));
    // What the closed box cuts of a longer caption, its hint tells.
    for (int k = 0; k < box.count(); ++k) {
        box.SetItemIndex(k);
        EXPECT_EQ(box.Hint(), "What every loaded core computes: " + box.itemText(box.ItemIndex()))
            << k;
    }
}

TEST(MainWindow, CreationSetsLinkCountAndDisablesMissingCores) {
    FakeProcessors machine(4);
    TFrmMain form;
    EXPECT_EQ(form.lblHomePage->Link(), HomePageAddress());
    // Without this check two empty addresses would satisfy the comparison above.
    EXPECT_FALSE(form.lblHomePage->Link().isEmpty());
    EXPECT_EQ(form.lblHomePage->Hint(), form.lblHomePage->Link());
    EXPECT_EQ(form.lblCoresTotal->Caption(), "No. of cores: 4");
    for (int k = 1; k <= 16; ++k)
        EXPECT_EQ(form.Cores[size_t(k - 1)]->Enabled(), k <= 4) << k;
    ASSERT_NE(form.Pool.Threads(), nullptr);
    EXPECT_EQ(form.Pool.Threads()->size(), 4u);
    for (int k = 1; k <= 4; ++k)
        EXPECT_FALSE(Running(form, k));
}

TEST(MainWindow, CoreBoxesWriteTheMaskAndDriveTheirWorkers) {
    // The ids have gaps, so core numbers and CPU ids differ: cores 1 to 4 are CPUs 0, 2, 3 and 5.
    FakeProcessors machine(std::vector<int>{0, 2, 3, 5});
    TFrmMain form;
    form.Cores[0]->SetChecked(true);
    form.Cores[2]->SetChecked(true);
    // Core 1 is the last character and core 3 the third from the end.
    EXPECT_EQ(form.edtMask->Text(), "0000000000000101");
    EXPECT_TRUE(Running(form, 1));
    EXPECT_FALSE(Running(form, 2));
    EXPECT_TRUE(Running(form, 3));

    // The meter works with CPU ids, not core numbers: core 3 appears as CPU 3, and core 1 as CPU
    // 0.
    EXPECT_EQ(form.Meter->LoadedCpus(), QSet<int>({0, 3})) << "the meter shows them as loaded";

    form.Cores[0]->SetChecked(false);
    EXPECT_EQ(form.Meter->LoadedCpus(), QSet<int>({3}));
    EXPECT_EQ(form.edtMask->Text(), "0000000000000100");
    EXPECT_FALSE(Running(form, 1));
    EXPECT_EQ(form.BuildMask(), "0000000000000100");
}

// A stability turn's cores, both threads of a physical core among them, show as checked and
// loaded on the meter; the boxes leave the pool alone.
TEST(MainWindow, ATurnShowsEachOfItsCores) {
    FakeProcessors machine(std::vector<int>{0, 2, 3, 5});
    TFrmMain form;
    // The turn is given in core numbers, while the meter below answers in CPU ids.
    form.ShowTurn({1, 3});
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(form.Cores[size_t(k - 1)]->Checked(), k == 1 || k == 3) << k;
        EXPECT_FALSE(Running(form, k)) << k;
    }
    EXPECT_EQ(form.Meter->LoadedCpus(), QSet<int>({0, 3}));
    // An empty turn clears every box and the meter's loaded set.
    form.ShowTurn({});
    for (TVarnCheckBox* box : form.Cores)
        EXPECT_FALSE(box->Checked()) << box->Tag;
    EXPECT_TRUE(form.Meter->LoadedCpus().isEmpty());
}

// A stability run takes every box for its turns. Its end gives the user's boxes back and loads
// their cores again; a stop of all tests, by the button or at the thermal limit, leaves every box
// released, as it does without a run.
TEST(MainWindow, TheEndOfAStabilityRunGivesBackTheBoxesUnlessItStoppedAllTests) {
    TMachineReading hot;
    hot.Hottest = TTemperature{"coretemp", "Package id 0", 96.0, 0};
    TMachineReading warm = hot;
    warm.Hottest->Celsius = 90.0;
    const struct {
        const char* name;
        std::function<void(TFrmMain& Form)> end;
        bool boxesBack;
    } cases[] = {
        {"the run's own end", [](TFrmMain& Form) { Form.EndStabilityRun(); }, true},
        {"a reading below the limit, then the run's end",
         [&](TFrmMain& Form) {
             Form.Meter->OnReading(warm);
             Form.EndStabilityRun();
         },
         true},
        {"Stop all tests", [](TFrmMain& Form) { Form.btnStopAll->click(); }, false},
        {"the thermal stop", [&](TFrmMain& Form) { Form.Meter->OnReading(hot); }, false},
    };
    for (const auto& c : cases) {
        FakeProcessors machine(std::vector<int>{0, 2, 3, 5});
        TFrmMain form;
        form.Cores[0]->SetChecked(true);
        form.Cores[2]->SetChecked(true);
        // As a box of a core this machine does not have is restored from the settings.
        TVarnCheckBox* missing = form.Cores[9];
        ASSERT_FALSE(missing->Enabled());
        missing->ClicksDisabled = true;
        missing->SetChecked(true);
        missing->ClicksDisabled = false;
        const QString mask = form.BuildMask();

        // As the run does: its turns end at the thermal limit or when all tests stop.
        form.BeginStabilityRun({[&form](const TMachineReading& Reading) {
                                    if (ThermalStopReason(Reading, form.ThermalLimit()))
                                        form.EndStabilityRun();
                                },
                                [&form] {
                                    form.EndStabilityRun();
                                }});
        for (int k = 1; k <= 4; ++k)
            EXPECT_FALSE(Running(form, k)) << c.name << ", core " << k;
        form.ShowTurn({2});
        c.end(form);
        ASSERT_FALSE(form.StabilityRunning()) << c.name;

        for (TVarnCheckBox* box : form.Cores) {
            const bool checked = c.boxesBack && (box->Tag == 1 || box->Tag == 3 || box == missing);
            EXPECT_EQ(box->Checked(), checked) << c.name << ", box " << box->Tag;
            EXPECT_EQ(box->Enabled(), box->Tag <= 4) << c.name << ", box " << box->Tag;
        }
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(Running(form, k), c.boxesBack && (k == 1 || k == 3))
                << c.name << ", core " << k;
        EXPECT_EQ(form.Meter->LoadedCpus(), c.boxesBack ? QSet<int>({0, 3}) : QSet<int>())
            << c.name;
        EXPECT_EQ(form.edtMask->Text(), c.boxesBack ? mask : QString(16, '0')) << c.name;
        EXPECT_TRUE(form.btnStartAll->Enabled()) << c.name;
        form.btnStopAll->click();
    }
}

TEST(MainWindow, TestAllAndStopAllChangeOnlyWhatMustChange) {
    FakeProcessors machine(4);
    TFrmMain form;
    const auto clicked = CountClicks(form);

    form.btnStopAll->click();
    EXPECT_TRUE(clicked->empty()) << "nothing checked: no click";
    // The mask is only rewritten when a box changes, so a press that changes nothing leaves the
    // initial text.
    EXPECT_EQ(form.edtMask->Text(), "1") << "the design text stays";

    form.Cores[1]->SetChecked(true);
    // Forgets what checking core 2 recorded, so the list shows only what the button does.
    clicked->clear();
    form.btnStartAll->click();
    // Core 2 is skipped because it is already checked, and boxes 5 to 16 because the machine lacks
    // those cores.
    EXPECT_EQ(*clicked, (std::vector<int>{1, 3, 4})) << "idle cores start in ascending order";
    EXPECT_EQ(form.edtMask->Text(), "0000000000001111");
    for (int k = 1; k <= 4; ++k)
        EXPECT_TRUE(Running(form, k));

    clicked->clear();
    form.btnStartAll->click();
    EXPECT_TRUE(clicked->empty()) << "a second press changes no box";

    form.btnStopAll->click();
    EXPECT_EQ(*clicked, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(form.edtMask->Text(), "0000000000000000");
    for (int k = 1; k <= 4; ++k)
        EXPECT_FALSE(Running(form, k));
}

// Beyond 16 processors every core gets a box, in further columns of 16; the window grows to
// hold them on the 1920 x 1080 test screen, and scrolls them where even that is too narrow.
TEST(MainWindow, EveryCoreOfAManyCoreMachineHasABoxThatLoadsIt) {
    struct Case {
        int processors;
        int width; // of the window's client area
        bool scrolls;
    };
    // Each column of 16 after the first adds 85 to the base width of 288. 130 processors need 9
    // columns, so 8 are added. 400 need 25, which would be 288 + 24 * 85 = 2328 and exceeds the
    // screen, so the width stops at 1920 - 32 = 1888 and the boxes scroll.
    for (const Case c : {Case{20, 288 + 85, false}, Case{64, 288 + 3 * 85, false},
                         Case{130, 288 + 8 * 85, false}, Case{400, 1920 - 32, true}}) {
        FakeProcessors machine(c.processors);
        MessageBoxRecorder boxes;
        TFrmMain form;
        ASSERT_EQ(form.Cores.size(), size_t(c.processors)) << c.processors;
        ASSERT_EQ(form.grpCores->Controls().size(), size_t(c.processors));
        EXPECT_EQ(form.lblCoresTotal->Caption(), QString("No. of cores: %1").arg(c.processors));
        EXPECT_EQ(form.ClientWidth(), c.width) << c.processors;
        EXPECT_EQ(form.CoreScroller != nullptr, c.scrolls) << c.processors;
        for (int k = 1; k <= c.processors; ++k) {
            const TVarnCheckBox* box = form.Cores[size_t(k - 1)];
            EXPECT_EQ(box->Name(), QString("Core%1").arg(k));
            EXPECT_EQ(box->Caption(), QString("Core %1").arg(k));
            // Boxes in the same row share their top: core 20 has index 19, and 19 % 16 = 3, the
            // row of core 4.
            EXPECT_EQ(box->Top(), form.Cores[size_t((k - 1) % 16)]->Top()) << k;
            EXPECT_TRUE(box->Enabled());
        }
        // The right column moved with the group; nothing overlaps it.
        EXPECT_GT(form.btnStartAll->Left(),
                  form.grpCores->mapTo(&form, QPoint(0, 0)).x() +
                      (c.scrolls ? form.CoreScroller->width() : form.grpCores->Width()) - 1);

        // Loading every core of the largest ones would keep a small test machine busy for long:
        // each worker must get a turn among all the spinning ones before it can park.
        if (c.processors <= 64) {
            form.btnStartAll->click();
            // With more than 16 processors the mask has one character per processor, so all of
            // them checked gives only ones.
            EXPECT_EQ(form.edtMask->Text(), QString(c.processors, '1'));
            for (int k = 1; k <= c.processors; ++k)
                EXPECT_TRUE(Running(form, k)) << k;
            form.btnStopAll->click();
            for (int k = 1; k <= c.processors; ++k)
                EXPECT_FALSE(Running(form, k)) << k;
        }
        // The last core is the first character of the mask: for 20 processors a "1" followed by 19
        // zeros.
        form.Cores.back()->SetChecked(true);
        EXPECT_EQ(form.BuildMask(), "1" + QString(c.processors - 1, '0'));
        EXPECT_TRUE(Running(form, c.processors));
        form.Cores.back()->SetChecked(false);
        EXPECT_FALSE(Running(form, c.processors));
        EXPECT_TRUE(boxes.Boxes.empty());
        // One past the last box is no valid core, even on a machine this large. Exactly one
        // message must appear, and none may have appeared before.
        form.RunThread(quint16(c.processors + 1), true);
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        EXPECT_EQ(boxes.Boxes[0].Text, "Wrong CPU core!");
    }
}

TEST(MainWindow, ClosingStopsEveryWorker) {
    // Counted before the window exists, so the workers it creates have to be gone again for the
    // final comparison to hold.
    const int threadsBefore = ThreadCount();
    FakeProcessors machine(4);
    // Allocated by hand because the test looks at the window between closing and destroying it.
    // Closing alone does not delete it.
    auto* form = new TFrmMain;
    form->show();
    form->Cores[0]->SetChecked(true);
    form->Cores[3]->SetChecked(true);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(form->Caption(), "Stopping tests...");
    EXPECT_TRUE(form->Cores[0]->Checked()) << "boxes keep their states for the settings";
    delete form;
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST(MainWindow, NewInstanceAndTaskManagerGoThroughTheShell) {
    Application::SetTitle("Haldrix");
    FakeProcessors machine(2);
    TFrmMain form;
    ShellRecorder shell;
    MessageBoxRecorder boxes;
    form.btnNew->click();
    form.btnTaskMgr->click();
    // The first two calls keep the recorder's default result and bring no message. From here on
    // opening reports 2, which the window answers with an error box.
    shell.OpenResult = 2;
    form.btnTaskMgr->click();

    ASSERT_EQ(shell.Opens.size(), 3u);
    EXPECT_EQ(shell.Opens[0].File, QCoreApplication::applicationFilePath());
    // An absent value differs from an empty string, so a bare has_value() check is the point here.
    EXPECT_FALSE(shell.Opens[0].Params.has_value()) << "no parameters at all";
    EXPECT_EQ(shell.Opens[1].File, GetTaskManager());
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    // The file name follows the text directly, without a space.
    EXPECT_EQ(boxes.Boxes[0].Text, "Exe file not found!" + shell.Opens[2].File);
    EXPECT_EQ(boxes.Boxes[0].Title, "Haldrix - Error");
}

// The meter's readings drive the thermal stop: a sensor at the limit releases every core within
// one reading, and a machine without sensors cannot arm it.
TEST(MainWindow, ASensorAtTheLimitStopsEveryTest) {
    FakeProcessors machine(4);
    TFrmMain form;
    form.Cores[0]->SetChecked(true);
    form.Cores[2]->SetChecked(true);
    TMachineReading reading;
    // The callback is invoked directly, so the test waits for no timer and chooses the values
    // itself.
    form.Meter->OnReading(reading);
    EXPECT_FALSE(form.spnStopTemperature->Enabled()) << "no sensor, no stop";
    EXPECT_TRUE(form.Cores[0]->Checked());

    // The test never sets a limit. The two readings, 94 and 96, show that the one the window
    // starts with lies above 94 and no higher than 96.
    reading.Hottest = TTemperature{"coretemp", "Package id 0", 94.0, 0};
    form.Meter->OnReading(reading);
    EXPECT_TRUE(form.spnStopTemperature->Enabled());
    EXPECT_TRUE(Running(form, 1)) << "below the limit";

    reading.Hottest->Celsius = 96.0;
    form.Meter->OnReading(reading);
    // Cores 2 and 4 were never started. They are checked too, so the stop must leave the whole
    // machine idle and not only the loaded cores.
    for (int k = 1; k <= 4; ++k) {
        EXPECT_FALSE(form.Cores[size_t(k - 1)]->Checked()) << k;
        EXPECT_FALSE(Running(form, k)) << k;
    }
    EXPECT_EQ(form.edtMask->Text(), "0000000000000000");
}

// The plain load in bursts, as --load --pattern bursts has it: a loaded core rests within its
// load and works again once the box goes steady, and a core let go during a rest loads steadily
// when it is loaded again.
TEST(MainWindow, InBurstsALoadedCoreRestsAndGoesSteadyAgain) {
    TFrmMain form;
    ASSERT_TRUE(form.Pool.SetLoadKind(*FindLoadKind("int")));
    const auto within10s = [&](const auto& Done) {
        const QDeadlineTimer deadline(10000);
        while (!Done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return Done();
    };
    const auto resting = [&] {
        return form.Pool.Resting(1);
    };
    const auto working = [&] {
        return !form.Pool.Resting(1) && Running(form, 1);
    };
    form.chkBursts->SetChecked(true);
    form.Cores[0]->SetChecked(true);
    EXPECT_TRUE(within10s(resting)) << "core 1 never rested";

    form.chkBursts->SetChecked(false);
    EXPECT_TRUE(within10s(working)) << "core 1 kept resting in a steady load";

    form.chkBursts->SetChecked(true);
    EXPECT_TRUE(within10s(resting));
    form.Cores[0]->SetChecked(false);
    EXPECT_FALSE(Running(form, 1));
    form.chkBursts->SetChecked(false);
    form.Cores[0]->SetChecked(true);
    EXPECT_TRUE(within10s(working)) << "core 1 came back resting";
    form.Cores[0]->SetChecked(false);
}

} // namespace
