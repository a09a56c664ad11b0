// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Every message shown to the user goes through these, so all boxes share titles and icons.
// Inside a message, the letters CRLF (with one space on either side) stand for a line break.
int ShowMsgBox(const QString& Text, const QString& Title, int Flags);
void ShowWarningBox(const QString& Text);
void ShowErrorBox(const QString& Text);
void ShowErrorDetailBox(const QString& Text, const QString& Where);
QString ExpandCrlfMarkers(const QString& Text);
