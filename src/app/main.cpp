#include "app/AppData.h"
#include "app/CommandLine.h"
#include "app/DesktopIdentity.h"
#include "app/FirstFrame.h"
#include "app/ProgramEnd.h"
#include "load/MainWindow.h"
#include "platform/os/TerminationSignals.h"
#include "platform/ui/Events.h"
#include "platform/ui/Font.h"
#include "platform/ui/StyleManager.h"

#include <QApplication>

TFrmMain* FrmMain = nullptr;

// An exception that leaves start-up is reported and ends the program; the log window then
// saves nothing, since start-up never finished. kill, Ctrl+C or the session's end close the
// main window as the user does, so that both windows save themselves.
int main(int argc, char* argv[]) {
    TerminationSignals::Hold();
    if (const auto status = AnswerInformationRequest(argc, argv))
        return *status;
    QApplication application(argc, argv);
    TerminationSignals::Watch([](int) { RequestProgramEnd(); });
    ApplyDesktopIdentity();
    UseDesktopFontForWindowsFaces();
    try {
        AppData = new TAppData(QStringLiteral("Haldrix"), QString());
        AppData->CreateMainForm(FrmMain, true, true);
        StyleManager::TrySetStyle(QStringLiteral("Amakrits"));
        AfterFirstFrame(*FrmMain, PreferThemeIcon);
    } catch (...) {
        EventBoundary::ShowException(std::current_exception());
        EndProgram();
        return 1;
    }
    const int result = QApplication::exec();
    EndProgram();
    return result;
}
