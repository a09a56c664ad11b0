#pragma once

#include <utility>

// Every platform event is raised here, so that one place decides what happens when a handler
// fails.
template <typename Handler, typename... Args>
void RaiseEvent(const Handler& Event, Args&&... Arguments) {
    if (Event)
        Event(std::forward<Args>(Arguments)...);
}
