// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QPushButton>

// A push button that joins Qt's widget to the platform's TControl, with its caption kept as Qt's
// own text.
class TButton : public QPushButton, public TControl {
    Q_OBJECT
public:
    TButton(TComponent* AOwner, QWidget* Parent);

    QString Caption() const { return text(); }
    void SetCaption(const QString& Value) { setText(Value); }

    TNotifyEvent OnClick;
};
