// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Beep.h"

#include <QApplication>
#include <utility>

namespace {

BeepHandler& InstalledHandler() {
    static BeepHandler handler;
    return handler;
}

} // namespace

// The desktop has one bell; the kind of beep reaches no one.
void MessageBeep(int Type) {
    if (const BeepHandler& handler = InstalledHandler())
        handler(Type);
    else
        QApplication::beep();
}

BeepHandler SetBeepHandler(BeepHandler Handler) {
    return std::exchange(InstalledHandler(), std::move(Handler));
}
