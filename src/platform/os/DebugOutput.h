// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A line for a developer watching the program, never shown to the user: standard error.
void OutputDebugString(const QString& Text);
