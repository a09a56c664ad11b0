// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/FloatSpinEdit.h"

#include "controls/RealFormat.h"
#include "platform/os/TextConversions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {
constexpr int UpDownWidth = 17;
constexpr int TenSteps = 10;
} // namespace

TFloatSpinEdit::TFloatSpinEdit(TComponent* AOwner, QWidget* Parent)
    : QWidget(Parent), TControl(this, AOwner), FUpDown(new TUpDown(this, this)),
      FEditBox(new TMyEdit(this, this)) {
    // UpDownChangingEx uses just the direction of a step, so MinValue and MaxValue are the limits
    // that count, not these.
    FUpDown->Min = -std::numeric_limits<int>::max();
    FUpDown->Max = std::numeric_limits<int>::max();
    FEditBox->SetText(QStringLiteral("0.0"));
    setFocusProxy(FEditBox);
    resize(75, 21);

    FEditBox->OnChange = [this](TComponent*) {
        EditChange();
    };
    FEditBox->OnKeyDown = [this](TComponent*, int& Key, TShiftState Shift) {
        EditKeyDown(Key, Shift);
    };
    FEditBox->OnEnter = [this](TComponent*) {
        EditEnter();
    };
    FEditBox->OnExit = [this](TComponent*) {
        EditExit();
    };
    FUpDown->OnChangingEx = [this](TComponent*, bool&, int, TUpDownDirection Direction) {
        UpDownChangingEx(Direction);
    };
}

// Taking the control down takes the focus from its box: that exit must not reach a control
// that is already half gone.
TFloatSpinEdit::~TFloatSpinEdit() {
    FEditBox->OnExit = nullptr;
}

void TFloatSpinEdit::Loaded() {
    TControl::Loaded();
    // The edit box and the arrows are owned by this control, so the end of loading is passed on to
    // them here.
    for (TComponent* child : Components())
        child->Loaded();
}

void TFloatSpinEdit::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // The arrows keep their fixed width and the box gets the rest: at the initial width of 75 the
    // box is 58 wide.
    FUpDown->setGeometry(width() - UpDownWidth, 0, UpDownWidth, height());
    FEditBox->setGeometry(0, 0, width() - UpDownWidth, height());
}

bool TFloatSpinEdit::Enabled() const {
    return FEditBox->Enabled();
}

void TFloatSpinEdit::SetEnabled(bool Value) {
    FEditBox->SetEnabled(Value);
    FUpDown->SetEnabled(Value);
}

QString TFloatSpinEdit::Hint() const {
    return FEditBox->Hint();
}

void TFloatSpinEdit::SetHint(const QString& Value) {
    FEditBox->SetHint(Value);
    FUpDown->SetHint(Value);
}

QString TFloatSpinEdit::ValueAsString() const {
    // The cast keeps the low 8 bits: 258 acts as 2.
    return FormatRealValue(FValue, quint8(Decimals));
}

QString TFloatSpinEdit::ValueAsString(quint8 HowManyDecimals) const {
    return FormatRealValue(FValue, HowManyDecimals);
}

// The lower bound wins when the bounds cross.
double TFloatSpinEdit::ClampToRange(double X) const {
    // NaN fails every comparison, so it needs its own test; otherwise it would come out unchanged
    // and trip the assertion in FormatRealValue.
    if (std::isnan(X) || X < MinValue)
        return MinValue;
    return X > MaxValue ? MaxValue : X;
}

void TFloatSpinEdit::SetValue(double Value) {
    const double clamped = ClampToRange(Value);
    // An unchanged value neither rewrites the text nor raises OnChange.
    if (clamped == FValue)
        return;
    FValue = clamped;
    UpdateEditText();
}

// The rewrite is not typing: the edit box's change handler is away meanwhile. The caret stays
// where the user had it.
void TFloatSpinEdit::UpdateEditText() {
    const QString text = FormatRealValue(FValue, quint8(Decimals));
    TNotifyEvent change = std::exchange(FEditBox->OnChange, nullptr);
    // Read before SetText, because replacing the whole text can move the caret.
    const int caret = FEditBox->SelStart();
    FEditBox->SetText(text);
    FEditBox->SetSelStart(caret);
    FEditBox->OnChange = std::move(change);
    if ((ComponentState() & csLoading) == 0)
        RaiseEvent(OnChange, this);
}

// While the user starts a number ("" or "-") the value waits.
void TFloatSpinEdit::EditChange() {
    QString numeric;
    for (const QChar ch : FEditBox->Text())
        if (IsNumericChar(ch))
            numeric += ch;
    if (numeric.isEmpty() || numeric == QLatin1String("-"))
        return;
    // The whole text is parsed, not just the characters collected above; text that is no number
    // counts as 0.
    const double typed = TryStrToFloat(FEditBox->Text()).value_or(0);
    // With a full stop as separator, typing "1.0" after "1" gives the same number and leaves the
    // text alone. A rewrite would drop the zero, and 1.05 could never be typed.
    if (typed == FValue)
        return;
    // Not clamped: with a range of 20 to 100, typing 50 passes through 5, which clamping would
    // turn into 20 before the second digit.
    FValue = typed;
    UpdateEditText();
}

// Page Up lowers the value and Home goes to the upper bound, as the arrows of a vertical
// scale would.
void TFloatSpinEdit::EditKeyDown(int& Key, TShiftState Shift) {
    // Shift or Ctrl makes an arrow key step ten increments, by default 1 instead of 0.1; the page
    // keys do so without them.
    const bool tenfold = (Shift & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
    switch (Key) {
    case Qt::Key_Up:
        SetValue(FValue + Increment * (tenfold ? TenSteps : 1));
        break;
    case Qt::Key_Down:
        SetValue(FValue - Increment * (tenfold ? TenSteps : 1));
        break;
    case Qt::Key_PageUp:
        SetValue(FValue - Increment * TenSteps);
        break;
    case Qt::Key_PageDown:
        SetValue(FValue + Increment * TenSteps);
        break;
    case Qt::Key_Home:
        SetValue(MaxValue);
        // By the VCL's convention a zeroed key counts as used up. The arrow and page keys are left
        // as they came.
        Key = 0;
        break;
    case Qt::Key_End:
        SetValue(MinValue);
        Key = 0;
        break;
    default:
        break;
    }
}

void TFloatSpinEdit::EditEnter() {
    FEditBox->selectAll();
}

void TFloatSpinEdit::EditExit() {
    // With the default range a typed 50 becomes 10 here, which rewrites the text and raises
    // OnChange.
    if (ClampToRange(FValue) != FValue)
        SetValue(FValue);
}

void TFloatSpinEdit::UpDownChangingEx(TUpDownDirection Direction) {
    // A step past the bound stops on it: by default 9.95 goes to 10, not 10.05.
    if (Direction == updUp)
        SetValue(std::min(FValue + Increment, MaxValue));
    else if (Direction == updDown)
        SetValue(std::max(FValue - Increment, MinValue));
}
