// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/VarnPathEdit.h"
#include "controls/VarnSpinEdit.h"
#include "platform/ui/ButtonedEdit.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ControlColor.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Form.h"
#include "platform/ui/Panel.h"
#include "platform/ui/RichEdit.h"
#include "platform/ui/SpinEdit.h"
#include "support/ProgramStyle.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

// A control's colour is often its only signal (a missing folder, a value out of range), so it
// must show under the program's style sheet, on a light desktop and on a dark one.
namespace {

// Checks by counting pixels that a colour given to a control really reaches the screen, whatever
// the style sheet and palette do. Each test runs once per desktop: the fixture applies that
// desktop's palette, shows a form, and the test then places controls on it, colours them and
// measures the result. A colour counts as shown when it fills at least half of the control, and as
// gone when not one pixel of it is left.
struct Desktop {
    const char* Name;
    // A function instead of a finished palette, so the palette is built when a test's fixture is
    // constructed and not while the suite is being registered.
    QPalette (*Palette)();
};

// GoogleTest finds this overload by argument type and prints the name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const Desktop& Value, std::ostream* Out) {
    *Out << Value.Name;
}

class ColorsOnScreen : public ::testing::TestWithParam<Desktop> {
protected:
    // The form is already visible when the tests add controls, and Qt keeps such late children
    // hidden, so each test calls show() itself.
    ColorsOnScreen() {
        Form.resize(400, 300);
        Form.show();
    }

    // Most of a control, all but its frame and its text, shows the colour.
    static void ExpectMostlyIn(const QWidget& Control, const QColor& Color, const char* What) {
        const int pixels = PixelsOf(Control, Color);
        // For a control of 150 by 60 that means at least 4500 of its 9000 pixels.
        EXPECT_GE(pixels, Control.width() * Control.height() / 2)
            << What << " in " << Color.name().toStdString() << ": " << pixels << " of "
            << Control.width() * Control.height();
    }

    // Declared before Form so that the style is in place when the form and its controls are built,
    // and is still there when they are destroyed.
    ProgramStyleScope Style{GetParam().Palette()};
    TForm Form;
};

TEST_P(ColorsOnScreen, EveryKindOfControlShowsTheColourItIsGiven) {
    // The first and third colour bytes are equal, so the value means the same colour whichever end
    // red is stored at.
    const TColor tint = 0x00CCFFCC;
    const QColor shown(0xCC, 0xFF, 0xCC);
    const struct {
        const char* what;
        std::function<QWidget*(TForm&)> make;
    } kinds[] = {
        {"edit",
         [](TForm& f) {
             return new TEdit(&f, &f);
         }},
        {"spin edit",
         [](TForm& f) {
             return new TSpinEdit(&f, &f);
         }},
        {"edit with a button",
         [](TForm& f) {
             return new TButtonedEdit(&f, &f);
         }},
        {"check box",
         [](TForm& f) {
             auto* box = new TCheckBox(&f, &f);
             box->SetCaption("Core 1");
             return box;
         }},
        {"panel",
         [](TForm& f) {
             return new TPanel(&f, &f);
         }},
        {"rich edit",
         [](TForm& f) {
             return new TRichEdit(&f, &f);
         }},
    };
    for (const auto& kind : kinds) {
        QWidget* control = kind.make(Form);
        control->setGeometry(10, 10, 150, 60);
        control->show();
        SetControlColor(control, tint);
        ExpectMostlyIn(*control, shown, kind.what);
        // Going back to the window colour must remove the tint completely, so a single leftover
        // pixel fails.
        SetControlColor(control, clWindow);
        EXPECT_EQ(PixelsOf(*control, shown), 0) << kind.what << " back to the window colour";
        // The next kind is placed at the same spot, so the old control has to go first. Deleting
        // it also takes it off the form.
        delete control;
    }
}

TEST_P(ColorsOnScreen, TextReadsOnADarkColourAndALightOne) {
    TEdit edit(&Form, &Form);
    edit.setGeometry(10, 10, 150, 30);
    edit.SetText("IIIIIIII");
    edit.show();
    // The limits keep the background out of the count: qGray gives about 20 for navy, far below
    // 200, and about 215 for yellow, far above 55. What is counted must therefore come from the
    // text or the frame.
    const auto nearWhite = [](const QColor& Pixel) {
        return qGray(Pixel.rgb()) > 200;
    };
    const auto nearBlack = [](const QColor& Pixel) {
        return qGray(Pixel.rgb()) < 55;
    };
    SetControlColor(&edit, clNavy);
    ExpectMostlyIn(edit, ColorToQColor(clNavy), "navy");
    EXPECT_GT(PixelsWhere(edit, nearWhite), 0) << "light text on navy";
    SetControlColor(&edit, clYellow);
    ExpectMostlyIn(edit, ColorToQColor(clYellow), "yellow");
    EXPECT_GT(PixelsWhere(edit, nearBlack), 0) << "dark text on yellow";
}

TEST_P(ColorsOnScreen, ASpinEditOutOfItsRangeTurnsRed) {
    TVarnSpinEdit spin(&Form, &Form);
    spin.setGeometry(10, 10, 80, 24);
    spin.SetMaxValue(10);
    spin.show();
    spin.selectAll();
    // The first "1" is still in range; the second makes 11, above the maximum of 10.
    QTest::keyClicks(&spin, "11");
    ExpectMostlyIn(spin, Qt::red, "out of range");
    spin.selectAll();
    QTest::keyClicks(&spin, "10");
    EXPECT_EQ(PixelsOf(spin, Qt::red), 0) << "in range";
}

TEST_P(ColorsOnScreen, APathEditTellsAnExistingFolderFromAMissingOne) {
    QTemporaryDir root;
    TVarnPathEdit box(&Form, &Form);
    box.show();
    // The inner edit is looked up by type and object name, so renaming it in the control breaks
    // this test at the assertion below.
    auto* edit = box.findChild<TButtonedEdit*>("PathEdit");
    ASSERT_NE(edit, nullptr);
    // Each row also names the colour that must be absent. As the same box is reused, the second
    // row shows that the tint of the first is fully replaced.
    const struct {
        QString path;
        QColor tint;
        QColor other;
    } cases[] = {
        {root.path(), QColor(0xCC, 0xFF, 0xCC), QColor(0xFF, 0xD0, 0xD0)},
        {root.filePath("missing"), QColor(0xFF, 0xD0, 0xD0), QColor(0xCC, 0xFF, 0xCC)},
    };
    for (const auto& c : cases) {
        box.SetPath(c.path);
        ExpectMostlyIn(*edit, c.tint, qPrintable(c.path));
        EXPECT_EQ(PixelsOf(*edit, c.other), 0) << c.path.toStdString();
    }
}

// The last argument turns the desktop's name into the test's suffix, so names here must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Desktops, ColorsOnScreen,
                         ::testing::Values(Desktop{"Light", &ProgramStyleScope::LightDesktop},
                                           Desktop{"Dark", &ProgramStyleScope::DarkDesktop}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
