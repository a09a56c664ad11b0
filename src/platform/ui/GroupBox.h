// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QGroupBox>
#include <vector>

class TGroupBox : public QGroupBox, public TControl {
    Q_OBJECT
public:
    TGroupBox(TComponent* AOwner, QWidget* Parent);

    QString Caption() const { return title(); }
    void SetCaption(const QString& Value) { setTitle(Value); }
    // The controls placed in the box, in the order they were put there.
    std::vector<TControl*> Controls() const;
};
