// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Edit.h"

class QIcon;
class QToolButton;

// An edit box with a button inside its right end. The button shows its icon's Normal image at
// rest and its Active image while the mouse is over it; its hint is its own.
class TButtonedEdit : public TEdit {
    Q_OBJECT
public:
    TButtonedEdit(TComponent* AOwner, QWidget* Parent);

    void SetRightButtonIcon(const QIcon& Icon);
    QString RightButtonHint() const;
    void SetRightButtonHint(const QString& Value);
    bool RightButtonVisible() const;
    void SetRightButtonVisible(bool Value);

    TNotifyEvent OnRightButtonClick;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void PlaceButton();
    QToolButton* FRightButton;
};
