// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppData.h"
#include "Complaints.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/Application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Runs the constructor with the plain argument pair most tests here need. The assignment follows
// the constructor, so when the constructor throws, new frees the memory and this line leaves
// AppData as it was. The invalid-name cases rely on that when they expect a null AppData.
void Construct(const QString& Name) {
    AppData = new TAppData(Name, QString());
}

// Compared with ==, not by prefix, so the text has to match the raised message character for
// character, spelling included.
const QString AlreadyConstructed = "Error! AppData aready constructed!";

// Groups the tests that construct a TAppData. They do it inside EXPECT_EXIT, so the parent test
// process keeps its own module state untouched.
class AppDataConstruction : public ::testing::Test {
protected:
    // The threadsafe style starts the test program anew for the child instead of merely forking.
    // The child therefore begins with freshly initialised globals and without the threads of the
    // parent.
    static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A throwing constructor still uses up the one construction a process gets. After the bad name
// fails, AppDataConstructed and Initializing are set while AppData stays null, and a second
// attempt with a good name is refused with AlreadyConstructed.
TEST_F(AppDataConstruction, InvalidNamesFailAndStillCountAsAConstruction) {
    const struct {
        // Chosen to reach different checks: a bar or a double quote gives the "Invalid characters"
        // wording with the name joined on directly, a colon or a question mark gives "Invalid
        // chars" with a separator.
        QString name;
        // Only the start of the expected message. It stops after the opening bracket, because the
        // comparison uses startsWith and leaves whatever follows in the bracket open.
        QString message;
    } cases[] = {
        {"A|B", "Invalid characters in AppNameA|B ("},
        {"A\"B", "Invalid characters in AppNameA\"B ("},
        {"A:B", "Invalid chars in AppName: A:B ("},
        {"A?B", "Invalid chars in AppName: A?B ("},
        {"", "AppName is empty! ("},
    };
    // The re-executed child walks this loop from the start as well. GoogleTest runs the block only
    // for the death test the child was started for, so each case gets a process of its own.
    for (const auto& c : cases)
        EXPECT_EXIT(
            {
                Complaints complaints;
                const QString error = complaints.ErrorOf([&] { Construct(c.name); });
                complaints.Expect(error.startsWith(c.message), "first: " + error);
                complaints.Expect(AppDataConstructed, "not marked as constructed");
                complaints.Expect(Initializing, "not initializing");
                complaints.Expect(AppData == nullptr, "object kept");
                const QString second = complaints.ErrorOf([] { Construct("Haldrix"); });
                complaints.Expect(second == AlreadyConstructed, "second: " + second);
                complaints.Exit();
            },
            ::testing::ExitedWithCode(0), "")
            << c.name.toStdString();
}

// Construction has to create the config folder but no settings file, and the missing file is what
// goes with RunningFirstTime() being true. The counterpart with an existing file is
// NotRunningFirstTimeWhenTheSettingsFileExists.
TEST_F(AppDataConstruction, NamesTheProgramAndMakesItsFolder) {
    EXPECT_EXIT(
        {
            Complaints complaints;
            complaints.Expect(AppData == nullptr && AppName.isEmpty() && !Initializing,
                              "state before construction");
            Construct("Haldrix");
            const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Haldrix/";
            complaints.Expect(AppName == "Haldrix", "AppName " + AppName);
            complaints.Expect(Application::Title() == "Haldrix", "title " + Application::Title());
            complaints.Expect(AppData->SingleInstClassName() == "Haldrix", "class name");
            complaints.Expect(Initializing && AppDataConstructed, "flags");
            complaints.Expect(AppData->RunningFirstTime(), "not running first time");
            complaints.Expect(AppData->Font() == nullptr, "font set");
            complaints.Expect(QFileInfo(folder).isDir(), "no folder " + folder);
            complaints.Expect(!QFileInfo::exists(folder + "Haldrix.ini"), "settings file made");
            complaints.Exit();
        },
        ::testing::ExitedWithCode(0), "");
}

// Calls the constructor directly because Construct has no parameter for the window class name. A
// given name replaces the application name that SingleInstClassName() reports otherwise.
TEST_F(AppDataConstruction, AGivenWindowClassNameNamesTheSingleInstance) {
    EXPECT_EXIT(
        {
            Complaints complaints;
            AppData = new TAppData("Haldrix", "HaldrixWindow");
            complaints.Expect(AppData->SingleInstClassName() == "HaldrixWindow",
                              AppData->SingleInstClassName());
            complaints.Exit();
        },
        ::testing::ExitedWithCode(0), "");
}

// The settings file has to be in place before Construct runs. The folder is made first because
// QFile::open creates a file but no missing folders. Nothing is written to the file, so its mere
// existence decides the answer.
TEST_F(AppDataConstruction, NotRunningFirstTimeWhenTheSettingsFileExists) {
    EXPECT_EXIT(
        {
            Complaints complaints;
            const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Haldrix/";
            QDir().mkpath(folder);
            QFile settings(folder + "Haldrix.ini");
            complaints.Expect(settings.open(QIODevice::WriteOnly), "cannot write settings");
            settings.close();
            Construct("Haldrix");
            complaints.Expect(!AppData->RunningFirstTime(), "running first time");
            complaints.Exit();
        },
        ::testing::ExitedWithCode(0), "");
}

// Sees the module state while the object is being destroyed.
class WatchedAppData : public TAppData {
public:
    using TAppData::TAppData;
    // A derived destructor body runs before the base destructor, so this records AppData and
    // AppName before ~TAppData does anything. It is reached through a TAppData pointer because the
    // base destructor is virtual.
    ~WatchedAppData() override {
        GlobalWhileDestroyed = AppData;
        NameWhileDestroyed = AppName;
    }
    // Static, since the values are read after the object is gone.
    static inline TAppData* GlobalWhileDestroyed = nullptr;
    static inline QString NameWhileDestroyed;
};

// GlobalWhileDestroyed is set to the live object before the release. Its own initial value is
// null, so without that step the null check would pass even if the destructor had not run. With
// it, null can come only from the destructor seeing an emptied global. The mark of a past
// construction outlives the release, so constructing again still fails.
TEST_F(AppDataConstruction, ReleaseEmptiesTheGlobalFirstAndClearsTheNameLast) {
    EXPECT_EXIT(
        {
            Complaints complaints;
            AppData = new WatchedAppData("Haldrix", QString());
            WatchedAppData::GlobalWhileDestroyed = AppData;
            ReleaseAppData();
            complaints.Expect(WatchedAppData::GlobalWhileDestroyed == nullptr,
                              "global set while destroyed");
            complaints.Expect(WatchedAppData::NameWhileDestroyed == "Haldrix",
                              "name while destroyed: " + WatchedAppData::NameWhileDestroyed);
            complaints.Expect(AppData == nullptr && AppName.isEmpty(), "state after release");
            complaints.Expect(AppDataConstructed, "no longer marked as constructed");
            const QString again = complaints.ErrorOf([] { Construct("Haldrix"); });
            complaints.Expect(again == AlreadyConstructed, "again: " + again);
            complaints.Exit();
        },
        ::testing::ExitedWithCode(0), "");
}

// Runs in the test process itself rather than in a child, so it has to put Initializing back for
// the tests that follow.
TEST(AppDataState, RaiseIfStillInitializingOnlyWhileInitializing) {
    const bool saved = Initializing;
    Initializing = false;
    EXPECT_NO_THROW(TAppData::RaiseIfStillInitializing());
    Initializing = true;
    // The failures reported in this block are non-fatal, so control reaches the line that restores
    // the flag whichever way the call ends.
    try {
        TAppData::RaiseIfStillInitializing();
        ADD_FAILURE() << "no exception while initializing";
    } catch (const EAssertionFailed&) {
        // This handler stands before the one for Exception because handlers are tried in order.
        // Behind a more general handler, an assertion could pass for the plain Exception the test
        // wants.
        ADD_FAILURE() << "an assertion instead of an Exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Application not properly initialized.\r\n\r\nPLEASE REPORT the "
                               "steps necessary to reproduce this bug and restart the "
                               "application.");
    }
    Initializing = saved;
}

} // namespace
