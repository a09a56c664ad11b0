// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/RegistryStrings.h"

bool RegWriteString(HKEY root, const QString& key, const QString& valueName, const QString& value,
                    bool lazyWrite) {
    TRegistry registry(KEY_WRITE);
    registry.RootKey = root;
    registry.LazyWrite = lazyWrite;
    if (!registry.OpenKey(key, true))
        return false;
    registry.WriteString(valueName, value);
    registry.CloseKey();
    return true;
}

QString RegReadString(HKEY root, const QString& key, const QString& valueName,
                      const QString& defaultValue) {
    TRegistry registry(KEY_READ);
    registry.RootKey = root;
    QString result = defaultValue;
    // ValueExists is asked only once the key is open. A stored empty text is returned as such, not
    // replaced by the default.
    if (registry.OpenKey(key, false) && registry.ValueExists(valueName))
        result = registry.ReadString(valueName);
    registry.CloseKey();
    return result;
}
