// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The number of a registered message: a stable number in 0xC000-0xFFFF derived from the name,
// case-blind as the classic registry of message names is, so every process that registers the
// same name gets the same number without asking anyone.
quint32 RegisterWindowMessage(const QString& Name);
