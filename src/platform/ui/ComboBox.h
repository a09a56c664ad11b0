// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QComboBox>

// A drop-down list; ItemIndex is the chosen item, -1 for none.
class TCustomComboBox : public QComboBox, public TControl {
    Q_OBJECT
public:
    TCustomComboBox(TComponent* AOwner, QWidget* Parent);

    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int Value) { setCurrentIndex(Value); }

    // The chosen item's text as the box shows it: ending in an ellipsis where it is too long
    // for the box, rather than cut off mid-word.
    QString ShownText() const;

    // Fires whenever the chosen item changes, by the user or by code.
    TNotifyEvent OnChange;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

class TComboBox : public TCustomComboBox {
    Q_OBJECT
public:
    using TCustomComboBox::TCustomComboBox;
};
