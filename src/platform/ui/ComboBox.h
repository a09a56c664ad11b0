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

    // Fires whenever the chosen item changes, by the user or by code.
    TNotifyEvent OnChange;
};

class TComboBox : public TCustomComboBox {
    Q_OBJECT
public:
    using TCustomComboBox::TCustomComboBox;
};
