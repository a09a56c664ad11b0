// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QPixmap>
#include <QWidget>

// A picture drawn inside the control's bounds, stretched to fill them or at its own size, and
// centred when smaller.
class TImage : public QWidget, public TControl {
    Q_OBJECT
public:
    TImage(TComponent* AOwner, QWidget* Parent);

    const QPixmap& Picture() const { return FPicture; }
    void SetPicture(const QPixmap& Value);
    bool Center = false;
    bool Stretch = false;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QPixmap FPicture;
};
