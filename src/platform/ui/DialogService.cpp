// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/DialogService.h"

#include <utility>

namespace {

// Holds one process-wide handler that decides how each dialog runs. It is built on first use, so
// installing one early is fine.
DialogHandler& InstalledHandler() {
    static DialogHandler handler;
    return handler;
}

} // namespace

bool RunModalDialog(TComponent* Dialog, const std::function<bool()>& ShowQtDialog) {
    const DialogHandler& handler = InstalledHandler();
    return handler ? handler(Dialog) : ShowQtDialog();
}

DialogHandler SetDialogHandler(DialogHandler Handler) {
    // The old handler goes back to the caller, who can reinstall it later.
    return std::exchange(InstalledHandler(), std::move(Handler));
}
