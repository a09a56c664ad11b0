// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/FormPlacement.h"

#include "platform/ui/Form.h"
#include "platform/ui/Screen.h"

void FitFormOnDesktop(TForm& Form) {
    const QSize desktop = Screen::DesktopSize();
    FitFormInArea(Form, desktop.width(), desktop.height());
}

// A window that went off the bottom or the right shows its upper or left half at that edge.
void FitFormInArea(TForm& Form, int MaxWidth, int MaxHeight) {
    if (Form.Top() < 0)
        Form.SetTop(0);
    if (Form.Top() > MaxHeight - 10)
        Form.SetTop(MaxHeight - Form.Height() / 2);
    if (Form.Left() < 0)
        Form.SetLeft(0);
    if (Form.Left() > MaxWidth - 10)
        Form.SetLeft(MaxWidth - Form.Width() / 2);
    if (Form.Height() > MaxHeight)
        Form.SetHeight(MaxHeight);
    if (Form.Width() > MaxWidth)
        Form.SetWidth(MaxWidth);
}

void CenterFormOnScreen(TForm& Form) {
    const QSize screen = Screen::PrimarySize();
    Form.SetLeft((screen.width() - Form.Width()) / 2);
    Form.SetTop((screen.height() - Form.Height()) / 2);
}
