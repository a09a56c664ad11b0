#pragma once

#include <exception>
#include <utility>

// The exception boundary. Qt lets no exception cross its event loop, so every platform event
// runs through RaiseEvent: a handler that the event loop (or code outside any handler) started
// is guarded, and its exception is shown in the error box while the program goes on. An event
// that a running handler causes in code (setting a box's state, say) lets the exception travel
// back to that handler, as the component library does: "Test all" stops at the first box that
// fails, and the user sees one box, not one per core. A modal loop inside a handler starts a
// fresh guard, so nothing escapes into the nested loop either.
namespace EventBoundary {

// Whether a guarded handler runs at the current depth of event loops.
bool HandlerRunning();

// Marks a guarded handler as running for its lifetime.
class HandlerScope {
public:
    HandlerScope();
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    int FOuterLoopLevel;
};

// The default exception display: the message in the error box titled "<title> - Error".
void ShowException(const std::exception_ptr& Error);

} // namespace EventBoundary

template <typename Event, typename... Args>
void RaiseGuardedEvent(const Event& Handler, Args&&... Arguments) {
    if (!Handler)
        return;
    EventBoundary::HandlerScope running;
    try {
        Handler(std::forward<Args>(Arguments)...);
    } catch (...) {
        EventBoundary::ShowException(std::current_exception());
    }
}

// Calls `Handler` with the arguments when it is assigned.
template <typename Event, typename... Args>
void RaiseEvent(const Event& Handler, Args&&... Arguments) {
    if (!Handler)
        return;
    if (EventBoundary::HandlerRunning())
        Handler(std::forward<Args>(Arguments)...);
    else
        RaiseGuardedEvent(Handler, std::forward<Args>(Arguments)...);
}
