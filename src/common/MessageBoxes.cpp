// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/MessageBoxes.h"

#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

int ShowMsgBox(const QString& Text, const QString& Title, int Flags) {
    // An empty text opens no box and answers 0.
    if (Text.isEmpty())
        return 0;
    const QString title = Title.isEmpty() ? Application::Title() : Title;
    return ShowPlatformMessageBox(ExpandCrlfMarkers(Text), title, Flags);
}

void ShowWarningBox(const QString& Text) {
    ShowMsgBox(Text, Application::Title() + QStringLiteral(" - Warning"), MB_ICONWARNING);
}

void ShowErrorBox(const QString& Text) {
    ShowMsgBox(Text, Application::Title() + QStringLiteral(" - Error"), MB_ICONERROR);
}

void ShowErrorDetailBox(const QString& Text, const QString& Where) {
    const QString message =
        Text +
        QStringLiteral("\r\n\r\nPlease report this error to us and the exact steps to reproduce "
                       "it and we will fix it.\r\nHint: press Control+C to copy this message to "
                       "clipboard.");
    ShowMsgBox(message, QStringLiteral("Error in ") + Where, MB_ICONERROR);
}

QString ExpandCrlfMarkers(const QString& Text) {
    QString text = Text;
    // The spaces go first, one per side: "a CRLF b" becomes "aCRLFb", then two lines without stray
    // blanks.
    text.replace(QStringLiteral("CRLF "), QStringLiteral("CRLF"));
    text.replace(QStringLiteral(" CRLF"), QStringLiteral("CRLF"));
    text.replace(QStringLiteral("CRLF"), QStringLiteral("\r\n"));
    return text;
}
