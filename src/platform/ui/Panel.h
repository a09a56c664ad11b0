// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Control.h"

#include <QFrame>

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A plain container with an optional centred caption. Its window is created when it is first
// shown or first needed; CreateWnd runs then and again at every re-creation.
class TPanel : public QFrame, public TControl {
    Q_OBJECT
public:
    TPanel(TComponent* AOwner, QWidget* Parent);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool Value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value);

    bool HandleAllocated() const { return FHandleAllocated; }
    void HandleNeeded();
    void RecreateWnd();

protected:
    virtual void CreateWnd() { FHandleAllocated = true; }
    void showEvent(QShowEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    QString FCaption;
    bool FShowCaption = true;
    bool FHandleAllocated = false;
    TBevelCut FBevelOuter = bvRaised;
};
