#include "app/AppData.h"
#include "app/CommandLine.h"
#include "app/DesktopIdentity.h"
#include "load/MainWindow.h"
#include "platform/ui/Application.h"

#include <QApplication>
#include <memory>

int main(int argc, char* argv[]) {
    if (const auto status = AnswerInformationRequest(argc, argv))
        return *status;
    QApplication application(argc, argv);
    ApplyDesktopIdentity();
    AppData = new TAppData(QStringLiteral("Haldrix"), QString());
    int result = 0;
    {
        auto window = std::make_unique<TFrmMain>();
        Application::SetMainForm(window.get());
        Initializing = false; // start-up ends once the main window exists
        window->show();
        result = application.exec();
    } // the window's destruction stops and frees every worker
    ReleaseAppData();
    return result;
}
