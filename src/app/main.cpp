#include "load/ProcessorTopology.h"
#include "load/WorkerPool.h"
#include "platform/Application.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    Application::SetTitle(QStringLiteral("Haldrix"));

    TWorkerPool pool;
    pool.CreateWorkers(GetProcessorCount());

    QWidget window;
    window.setWindowTitle(Application::Title());
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("No. of cores: %1").arg(GetProcessorCount())));
    for (int core = 1; core <= 16; ++core) {
        auto* box = new QCheckBox(QStringLiteral("Core %1").arg(core));
        box->setEnabled(core <= GetProcessorCount());
        QObject::connect(box, &QCheckBox::toggled,
                         [&pool, core](bool checked) { pool.RunThread(quint16(core), checked); });
        layout->addWidget(box);
    }
    window.show();
    return application.exec();
}
