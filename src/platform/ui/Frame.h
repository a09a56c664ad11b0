// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QWidget>

// A reusable part of a form: a container that owns the components made with it as their owner.
class TFrame : public QWidget, public TControl {
    Q_OBJECT
public:
    TFrame(TComponent* AOwner, QWidget* Parent);
};
