// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Component.h"

#include <QObject>

// What the dialogs have in common: none has a window of its own until it runs.
class TCommonDialog : public QObject, public TComponent {
    Q_OBJECT
public:
    explicit TCommonDialog(TComponent* AOwner);
};
