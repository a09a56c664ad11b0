// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QGroupBox>

class QButtonGroup;

// A captioned box of radio buttons, one per item, stacked; ItemIndex is the checked one, -1 for
// none. An index beyond the items is taken as the nearest one there is.
class TRadioGroup : public QGroupBox, public TControl {
    Q_OBJECT
public:
    TRadioGroup(TComponent* AOwner, QWidget* Parent);

    QStringList Items() const;
    // Keeps the checked position where the new items still have one.
    void SetItems(const QStringList& Value);
    int ItemIndex() const;
    void SetItemIndex(int Value);

private:
    QButtonGroup* FButtons;
};
