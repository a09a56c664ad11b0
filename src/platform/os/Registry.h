// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// The current user's registry, kept as an INI store under $XDG_CONFIG_HOME: one section per
// key path (backslash-separated, case-blind), its string values as the section's keys. Every
// write reaches the store at once and atomically.
enum HKEY : quint32 { HKEY_CURRENT_USER = 0x80000001, HKEY_LOCAL_MACHINE = 0x80000002 };

enum : quint32 {
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_READ = 0x20019,
    KEY_WRITE = 0x20006,
    KEY_ALL_ACCESS = 0xF003F,
};

class TRegistry {
public:
    explicit TRegistry(quint32 access = KEY_ALL_ACCESS);

    // Only HKEY_CURRENT_USER has a store; OpenKey fails under any other root.
    HKEY RootKey = HKEY_CURRENT_USER;
    // Kept for callers that set it: writes never wait, so there is nothing to defer.
    bool LazyWrite = true;

    // A key path starting with a backslash, or any path while no key is open, counts from the
    // root; otherwise it is below the open key. A key exists once it holds a value, so a key
    // created here appears in the store with its first value.
    bool OpenKey(const QString& key, bool canCreate);
    void CloseKey();
    QString CurrentPath() const { return FCurrentPath.value_or(QString()); }

    bool ValueExists(const QString& name) const;
    // A missing value reads as an empty text.
    QString ReadString(const QString& name) const;
    // Raises ERegistryException "Failed to set data for '<name>'" when the value cannot be set.
    void WriteString(const QString& name, const QString& value);

    static QString StoreFileName();

private:
    quint32 FAccess;
    std::optional<QString> FCurrentPath;
};
