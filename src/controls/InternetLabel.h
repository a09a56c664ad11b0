// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui/Label.h"

using TOnLinkActivating = std::function<void(TComponent* Sender, bool& CanActivate)>;

// A label that acts as a link: a hand cursor, its hover colour and an underline under the
// pointer, the address opened on a click, and the visited colour once it opened.
class TInternetLabel : public TLabel {
    Q_OBJECT
public:
    TInternetLabel(TComponent* AOwner, QWidget* Parent);

    QString Link() const { return FLink; }
    void SetLink(const QString& Value);
    // When on, setting Link also sets the hint to it.
    bool LinkHint = false;
    bool Visited() const { return FVisited; }
    void SetVisited(bool Value);
    TColor VisitedColor() const { return FVisitedCl; }
    void SetVisitedColor(TColor Value);
    TColor NotVisitedColor() const { return FNVisitedCl; }
    void SetNotVisitedColor(TColor Value);
    TColor OverColor() const { return FOverCl; }
    void SetOverColor(TColor Value);

    void Visit();

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TOnLinkActivating OnLinkActivating;

protected:
    virtual bool CanOpenLink();
    void Click() override;
    void MouseEnter() override;
    void MouseLeave() override;

private:
    bool FMouseOver = false;
    QString FLink;
    bool FVisited = false;
    TColor FVisitedCl = clPurple;
    TColor FNVisitedCl = clBlue;
    TColor FOverCl = clRed;
};
