// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppData.h"
#include "app/CommandLine.h"
#include "app/DesktopIdentity.h"
#include "app/FirstFrame.h"
#include "app/ProgramEnd.h"
#include "app/ResumeOffer.h"
#include "cli/ModeTerminal.h"
#include "cli/RunModes.h"
#include "load/window/MainWindow.h"
#include "platform/os/HeapPages.h"
#include "platform/os/Processors.h"
#include "platform/os/TerminationSignals.h"
#include "platform/ui/DisplayReach.h"
#include "platform/ui/Events.h"
#include "platform/ui/Font.h"
#include "platform/ui/StyleManager.h"
#include "stability/FrequencyRestore.h"
#include "stability/RunJournal.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <cstdio>
#include <utility>

TFrmMain* FrmMain = nullptr;

namespace {

int RunMode(const TCommandLineRun& Run, int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(TAppData::GetVersionInfo(true));
    for (const QString& line : RestoreLeftFrequencyLimits(RunsFolder()))
        SayRefusal(stderr, line);
    return Run.Mode == TCommandLineRun::Cycle ? RunCycleMode(Run) : RunLoadMode(Run);
}

} // namespace

// An exception that leaves start-up is reported and ends the program; the log window then
// saves nothing, since start-up never finished. kill, Ctrl+C or the session's end close the
// main window as the user does, so that both windows save themselves. The command-line modes
// never touch a display, and without one the window is not even tried: Qt would abort.
int main(int argc, char* argv[]) {
    KeepStandardStreamsOpen();
    TerminationSignals::Hold();
    if (const auto status = AnswerInformationRequest(argc, argv))
        return *status;
    const QStringList arguments = CommandLineArguments(argc, argv);
    const TParsed<TCommandLineRun> parsed =
        ParseRunCommandLine(arguments, Processors::Count(), CommandLineKindKeys());
    if (const auto* error = std::get_if<TUsageError>(&parsed)) {
        SayRefusal(stderr, error->Message);
        return RunExitStatus::BadUsage;
    }
    const TCommandLineRun& run = std::get<TCommandLineRun>(parsed);
    if (run.Mode == TCommandLineRun::Summarize)
        return RunSummarizeMode(run);
    if (run.Mode == TCommandLineRun::History)
        return RunHistoryMode(run);
    if (run.Mode != TCommandLineRun::None)
        return RunMode(run, argc, argv);
    if (!IsDisplayReachable(arguments, QProcessEnvironment::systemEnvironment())) {
        std::fputs((NoDisplayLine() + '\n').toLocal8Bit().constData(), stderr);
        return RunExitStatus::CouldNotStart;
    }

    QApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(TAppData::GetVersionInfo(true));
    TerminationSignals::Watch([](int) { RequestProgramEnd(); });
    ApplyDesktopIdentity();
    UseDesktopFontForWindowsFaces();
    try {
        AppData = new TAppData(QStringLiteral("Haldrix"), QString());
        // The main window loads the cores restored as checked while it is made: the core that
        // a freeze stopped the last run on must be known before, or it freezes the machine again.
        for (const QString& line : RestoreLeftFrequencyLimits(RunsFolder()))
            AppData->LogWarn(line);
        TRunsAtStart runs = LookAtRuns(RunsFolder());
        TFrmMain::HoldBackRestoredCores(SuspectCores(runs));
        AppData->CreateMainForm(FrmMain, true, true);
        OfferUnfinishedRun(*FrmMain, std::move(runs));
        StyleManager::TrySetStyle(QStringLiteral("Amakrits"));
        AfterFirstFrame(*FrmMain, [] {
            ApplyWindowIcon();
            // What the start built and dropped, the icon theme's search above all, is garbage
            // from here on.
            ReturnFreeHeapPages();
        });
    } catch (...) {
        EventBoundary::ShowException(std::current_exception());
        EndProgram();
        return 1;
    }
    const int result = QApplication::exec();
    EndProgram();
    return result;
}
