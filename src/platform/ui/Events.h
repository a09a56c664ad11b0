// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <utility>

// The exception boundary. Qt lets no exception cross its frames: its widgets are built without
// exception handling, so an exception unwinding through them skips their clean-up. RaiseEvent
// therefore never throws. A handler that the event loop (or code outside any handler) started
// is guarded: its exception is shown in the error box and the program goes on. An event that a
// running handler causes in code (setting a box's state, say) keeps its exception until the
// toolkit has returned to the platform call that caused it, which rethrows it there with
// RethrowPending, as the component library would have let it travel: "Test all" stops at the
// first box that fails, and the user sees one box, not one per core. A modal loop inside a
// handler starts a fresh guard, so nothing escapes into the nested loop either.
namespace EventBoundary {

// Whether a guarded handler runs at the current depth of event loops.
bool HandlerRunning();

// Marks a guarded handler as running for its lifetime, with no exception pending.
class HandlerScope {
public:
    HandlerScope();
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    int FOuterLoopLevel;
    std::exception_ptr FOuterPending;
};

// Keeps the exception of an event raised inside a running handler; a second one while the
// first still waits is shown at once.
void KeepPending(std::exception_ptr Error);
// Rethrows the kept exception, if any, in the caller's frame.
void RethrowPending();

// The default exception display: the message in the error box titled "<title> - Error".
void ShowException(const std::exception_ptr& Error);

} // namespace EventBoundary

// Runs the handler under a guard of its own, whatever runs around it: creation and destruction
// handlers never fail the code that makes or destroys a form.
template <typename Event, typename... Args>
void RaiseGuardedEvent(const Event& Handler, Args&&... Arguments) {
    if (!Handler)
        return;
    EventBoundary::HandlerScope running;
    try {
        Handler(std::forward<Args>(Arguments)...);
        EventBoundary::RethrowPending();
    } catch (...) {
        EventBoundary::ShowException(std::current_exception());
    }
}

// Calls `Handler` with the arguments when it is assigned.
template <typename Event, typename... Args>
void RaiseEvent(const Event& Handler, Args&&... Arguments) {
    if (!Handler)
        return;
    if (!EventBoundary::HandlerRunning()) {
        RaiseGuardedEvent(Handler, std::forward<Args>(Arguments)...);
        return;
    }
    try {
        Handler(std::forward<Args>(Arguments)...);
    } catch (...) {
        EventBoundary::KeepPending(std::current_exception());
    }
}
