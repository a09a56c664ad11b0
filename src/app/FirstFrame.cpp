// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FirstFrame.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

// The window paints its first frame while it handles its first exposure; the work queued then
// runs right after it.
class TFirstExposure : public QObject {
public:
    TFirstExposure(QWindow* Window, std::function<void()> Work)
        : QObject(Window), FWork(std::move(Work)) {}

    void RunSoon() {
        parent()->removeEventFilter(this);
        QMetaObject::invokeMethod(parent(), std::move(FWork), Qt::QueuedConnection);
        deleteLater();
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Expose && static_cast<QWindow*>(Watched)->isExposed())
            RunSoon();
        return false;
    }

private:
    std::function<void()> FWork;
};

} // namespace

void AfterFirstFrame(QWidget& Window, std::function<void()> Work) {
    QWindow* handle = Window.windowHandle();
    auto* watch = new TFirstExposure(handle, std::move(Work));
    if (handle->isExposed())
        watch->RunSoon();
    else
        handle->installEventFilter(watch);
}
