// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/CommonDialog.h"

// Ties a dialog's lifetime to its owner's Qt object, if any.
TCommonDialog::TCommonDialog(TComponent* AOwner)
    : QObject(AOwner ? AOwner->Object() : nullptr), TComponent(this, AOwner) {}
