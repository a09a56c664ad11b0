// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/MessageBoxes.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "support/MessageBoxRecorder.h"

#include <gtest/gtest.h>

namespace {

// Checks the titles, flags and texts that the message box functions hand on, using a recorder
// instead of real boxes. The application title is set before each test because the wrappers build
// their titles from it and an empty title falls back to it.
class MessageBoxes : public ::testing::Test {
protected:
    void SetUp() override { Application::SetTitle("Haldrix"); }
    MessageBoxRecorder boxes;
};

TEST_F(MessageBoxes, WrappersTitleAndMarkTheirBoxes) {
    ShowWarningBox("careful");
    ShowErrorBox("broken");
    ShowErrorDetailBox("Cannot create folder: /x", "TVarnIniFile.Create");
    ASSERT_EQ(boxes.Boxes.size(), 3u);
    EXPECT_EQ(boxes.Boxes[0].Title, "Haldrix - Warning");
    EXPECT_EQ(boxes.Boxes[0].Flags, MB_ICONWARNING);
    EXPECT_EQ(boxes.Boxes[1].Title, "Haldrix - Error");
    EXPECT_EQ(boxes.Boxes[1].Flags, MB_ICONERROR);
    // The detail box names the place of the error in its title and leaves the application title
    // out.
    EXPECT_EQ(boxes.Boxes[2].Title, "Error in TVarnIniFile.Create");
    EXPECT_EQ(boxes.Boxes[2].Flags, MB_ICONERROR);
    EXPECT_EQ(boxes.Boxes[2].Text,
              "Cannot create folder: /x\r\n\r\nPlease report this error to us and the exact steps "
              "to reproduce it and we will fix it.\r\nHint: press Control+C to copy this message "
              "to clipboard.");
}

TEST_F(MessageBoxes, EmptyTextShowsNothing) {
    ShowWarningBox("");
    // Zero means that no box was shown, so a caller must not take it for a button.
    EXPECT_EQ(ShowMsgBox("", "title", MB_OK), 0);
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(MessageBoxes, GenericBoxFallsBackToTheApplicationTitleAndAnswersTheButton) {
    boxes.Answer = IDYES;
    EXPECT_EQ(ShowMsgBox("Go on?", "", MB_YESNO), IDYES);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Title, "Haldrix");
    EXPECT_EQ(boxes.Boxes[0].Flags, MB_YESNO);
}

TEST_F(MessageBoxes, CrlfMarkersBecomeLineBreaksInTheTextOnly) {
    // A marker takes at most one space on each side with it, so of two spaces after it one
    // remains. Only the upper case spelling counts.
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"one CRLF two", "one\r\ntwo"},   {"oneCRLFtwo", "one\r\ntwo"},
        {"one CRLF  two", "one\r\n two"}, {"one crlf two", "one crlf two"},
        {"one CrLf two", "one CrLf two"}, {"CRLF", "\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandCrlfMarkers(c.text), QString(c.shown)) << c.text;

    // The text is expanded on its way to the box, while the title keeps the marker as written.
    ShowMsgBox("a CRLF b", "keep CRLF here", MB_OK);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "a\r\nb");
    EXPECT_EQ(boxes.Boxes[0].Title, "keep CRLF here");
}

} // namespace
