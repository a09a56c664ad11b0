// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QLabel>

// Declares a label that is both a Qt widget and a TControl, placed by one enumeration for each
// axis. Its protected Qt handlers translate events into Click, MouseEnter and MouseLeave, which
// subclasses may override.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

class TLabel : public QLabel, public TControl {
    Q_OBJECT
public:
    TLabel(TComponent* AOwner, QWidget* Parent);

    QString Caption() const { return text(); }
    void SetCaption(const QString& Value) { setText(Value); }
    void SetAlignment(TAlignment Horizontal, TTextLayout Vertical);

    TNotifyEvent OnClick;

protected:
    // A click is a press and release of the left button over the label.
    virtual void Click();
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    // Set by a left press; cleared by any release or by a press of another button.
    bool FPressed = false;
};
