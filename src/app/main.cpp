#include "load/MainWindow.h"
#include "platform/Application.h"

#include <QApplication>
#include <memory>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    Application::SetTitle(QStringLiteral("Haldrix"));
    int result = 0;
    {
        auto window = std::make_unique<TFrmMain>();
        window->show();
        result = application.exec();
    } // the window's destruction stops and frees every worker
    return result;
}
