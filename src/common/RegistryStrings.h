// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/Registry.h"

#include <QString>

// Writes a string value, creating the key when missing; false when the key cannot be opened.
// A failed write raises ERegistryException.
bool RegWriteString(HKEY root, const QString& key, const QString& valueName, const QString& value,
                    bool lazyWrite);
// The string value, or `defaultValue` when the key or the value is missing.
QString RegReadString(HKEY root, const QString& key, const QString& valueName,
                      const QString& defaultValue = {});
