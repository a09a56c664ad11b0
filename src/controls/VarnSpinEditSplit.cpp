// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/VarnSpinEditSplit.h"

#include "platform/ui/Label.h"

#include <QEvent>
#include <QMargins>

namespace {

// Lays out a caption, a spin edit and a second caption in a row and fits the panel's width to
// them. The constructor makes the three controls, then ArrangeControls places them from left to
// right, each after the margin of the one before. The caption setters and a change of font or
// style run the same layout again, since a caption's width comes from its size hint.
constexpr int PanelHeight = 22;
constexpr int SpinWidth = 50;
constexpr int TrailingRoom = 2;
// Room around each control, as the three sit side by side from the left edge.
const QMargins FrontMargins(0, 3, 6, 3);
const QMargins SpinMargins(3, 0, 3, 0);
const QMargins EndMargins(3, 0, 3, 0);

TLabel* MakeCaption(TComponent* Owner, QWidget* Parent, const QString& Name, const QString& Text) {
    auto* label = new TLabel(Owner, Parent);
    label->SetName(Name);
    label->SetCaption(Text);
    label->SetAlignment(taLeftJustify, tlCenter);
    return label;
}

// Places `Control` after `Left` (the right edge of what stands before it, margin included) and
// answers the right edge of its own margin.
int PlaceAfter(int Left, QWidget* Control, int Width, const QMargins& Margins) {
    // The height is what the margins leave of PanelHeight: 22 - 3 - 3 = 16 for the front caption,
    // the full 22 for the spin edit.
    Control->setGeometry(Left + Margins.left(), Margins.top(), Width,
                         PanelHeight - Margins.top() - Margins.bottom());
    return Left + Margins.left() + Width + Margins.right();
}

} // namespace

TVarnSpinEditSplit::TVarnSpinEditSplit(TComponent* AOwner, QWidget* Parent)
    : TPanel(AOwner, Parent), FLabelFront(MakeCaption(this, this, QStringLiteral("LabelFront"),
                                                      QStringLiteral("Front label"))),
      FSpin(new TVarnSpinEdit(this, this)),
      FLabelEnd(MakeCaption(this, this, QStringLiteral("LabelEnd"), QStringLiteral("%"))) {
    SetBevelOuter(bvNone);
    FSpin->SetName(QStringLiteral("Spin"));
    FSpin->SetMinValue(0);
    FSpin->SetMaxValue(10);
    resize(width(), PanelHeight);
    ArrangeControls();
}

QString TVarnSpinEditSplit::Caption1() const {
    return FLabelFront->Caption();
}

void TVarnSpinEditSplit::SetCaption1(const QString& Value) {
    FLabelFront->SetCaption(Value);
    ArrangeControls();
}

QString TVarnSpinEditSplit::Caption2() const {
    return FLabelEnd->Caption();
}

void TVarnSpinEditSplit::SetCaption2(const QString& Value) {
    FLabelEnd->SetCaption(Value);
    ArrangeControls();
}

// The panel owns its three controls, so Components() reaches them here.
void TVarnSpinEditSplit::Loaded() {
    TPanel::Loaded();
    for (TComponent* child : Components())
        child->Loaded();
}

// The captions' widths follow the font and the style.
void TVarnSpinEditSplit::changeEvent(QEvent* Event) {
    TPanel::changeEvent(Event);
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange)
        ArrangeControls();
}

void TVarnSpinEditSplit::ArrangeControls() {
    // With captions 60 and 10 wide, the front margin ends at 66, the spin edit starts at 69 and
    // its margin ends at 122, so the end caption starts at 125 and the panel becomes 125 + 10 + 2
    // = 137 wide.
    int right = PlaceAfter(0, FLabelFront, FLabelFront->sizeHint().width(), FrontMargins);
    right = PlaceAfter(right, FSpin, SpinWidth, SpinMargins);
    PlaceAfter(right, FLabelEnd, FLabelEnd->sizeHint().width(), EndMargins);
    // Measured from the end caption itself: TrailingRoom takes the place of its right margin.
    const int wanted = FLabelEnd->x() + FLabelEnd->width() + TrailingRoom;
    if (width() != wanted)
        resize(wanted, height());
}
