// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/CheckBox.h"

// A check box that, with AutoSize on, is exactly as wide as its caption needs: captions of
// different lengths are never clipped and catch no clicks far to their right.
class TVarnCheckBox : public TCheckBox {
    Q_OBJECT
public:
    TVarnCheckBox(TComponent* AOwner, QWidget* Parent);

    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    void Loaded() override;

protected:
    void TextChanged() override;
    void FontChanged() override;

private:
    void AdjustWidth();
    bool FAutoSize = false;
};
