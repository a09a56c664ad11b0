// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The application's names keep the Windows character rules on every platform, so that a name
// that works here works on every system the family of tools runs on. A leading extended-length
// prefix ("\\?\" or "\\?\UNC\") is skipped before either test; an empty text passes both.

// No control character, double quote, '<', '>' or '|'.
bool HasValidPathChars(const QString& Path);
// No character a path refuses, nor '*', '/', ':', '?' or '\'.
bool HasValidFileNameChars(const QString& Name);
