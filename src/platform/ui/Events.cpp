// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Events.h"

#include "platform/os/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <QThread>

namespace EventBoundary {

namespace {
// The event-loop depth at which the innermost guarded handler runs; -1 when none does.
int GuardedLoopLevel = -1;
// Belongs to the innermost guard: HandlerScope sets the outer one aside and puts it back.
std::exception_ptr Pending;

int LoopLevel() {
    return QThread::currentThread()->loopLevel();
}

// Rethrowing is the way to reach the object behind an exception_ptr; the catch order picks the
// most specific message.
QString MessageOf(const std::exception_ptr& Error) {
    try {
        std::rethrow_exception(Error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}
} // namespace

bool HandlerRunning() {
    // Equal depth means the event came straight from the handler. With a handler at depth 1 that
    // opens a modal loop, events in it run at depth 2, so this is false and they get their own
    // guard.
    return GuardedLoopLevel >= 0 && GuardedLoopLevel == LoopLevel();
}

HandlerScope::HandlerScope()
    : FOuterLoopLevel(std::exchange(GuardedLoopLevel, LoopLevel())),
      FOuterPending(std::exchange(Pending, nullptr)) {}

HandlerScope::~HandlerScope() {
    GuardedLoopLevel = FOuterLoopLevel;
    Pending = std::move(FOuterPending);
}

void KeepPending(std::exception_ptr Error) {
    if (Pending)
        ShowException(Error);
    else
        Pending = std::move(Error);
}

void RethrowPending() {
    // The exchange empties Pending before the throw, so the same exception is not raised twice.
    if (Pending)
        std::rethrow_exception(std::exchange(Pending, nullptr));
}

void ShowException(const std::exception_ptr& Error) {
    ShowPlatformMessageBox(MessageOf(Error), Application::Title() + QStringLiteral(" - Error"),
                           MB_ICONERROR);
}

} // namespace EventBoundary
