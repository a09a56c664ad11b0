// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/InternetLabel.h"

#include "platform/os/Shell.h"
#include "platform/ui/Events.h"

// Shows a link whose font colour and underline follow the pointer and the visited state. Click
// runs the base click and then Visit, which asks CanOpenLink, opens FLink and records the outcome
// through SetVisited.
TInternetLabel::TInternetLabel(TComponent* AOwner, QWidget* Parent) : TLabel(AOwner, Parent) {
    SetCursor(crHandPoint);
    Font().SetColor(FNVisitedCl);
    Font().SetStyle(0);
}

void TInternetLabel::SetLink(const QString& Value) {
    FLink = Value;
    if (LinkHint)
        SetHint(Value);
}

void TInternetLabel::SetVisited(bool Value) {
    FVisited = Value;
    Font().SetColor(FVisited ? FVisitedCl : FNVisitedCl);
}

void TInternetLabel::SetVisitedColor(TColor Value) {
    FVisitedCl = Value;
    // Under the pointer the hover colour stays; MouseLeave picks up the stored one.
    if (FVisited && !FMouseOver)
        Font().SetColor(Value);
}

void TInternetLabel::SetNotVisitedColor(TColor Value) {
    FNVisitedCl = Value;
    if (!FVisited && !FMouseOver)
        Font().SetColor(Value);
}

void TInternetLabel::SetOverColor(TColor Value) {
    FOverCl = Value;
    if (FMouseOver)
        Font().SetColor(Value);
}

void TInternetLabel::Visit() {
    if (!CanOpenLink())
        return;
    // A result of 32 or less counts as not opened and sets the link back to not visited.
    SetVisited(ShellOpen(FLink, std::nullopt, QString(), SW_SHOWNORMAL) > 32);
}

bool TInternetLabel::CanOpenLink() {
    bool canActivate = !FLink.isEmpty();
    // The handler has the last word, as it can change canActivate either way, even for an empty
    // link.
    RaiseEvent(OnLinkActivating, this, canActivate);
    return canActivate;
}

void TInternetLabel::Click() {
    TLabel::Click();
    Visit();
}

void TInternetLabel::MouseEnter() {
    FMouseOver = true;
    Font().SetColor(FOverCl);
    Font().SetStyle(Font().Style() | StyleBit(fsUnderline));
    RaiseEvent(OnMouseEnter, this);
}

void TInternetLabel::MouseLeave() {
    FMouseOver = false;
    Font().SetStyle(Font().Style() & ~StyleBit(fsUnderline));
    Font().SetColor(FVisited ? FVisitedCl : FNVisitedCl);
    RaiseEvent(OnMouseLeave, this);
}
