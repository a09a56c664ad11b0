// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Registry.h"
#include "platform/os/Exceptions.h"
#include "platform/os/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>

namespace {

const QChar Delimiter = u'\\';

// A key exists when it holds values itself or when one of its subkeys does.
bool KeyExists(const TIniFile& store, const QString& path) {
    const QStringList keys = store.ReadSections();
    // The added delimiter keeps siblings apart: for Software\App, the section Software\App\Recent
    // counts but Software\Apple does not.
    return std::any_of(keys.begin(), keys.end(), [&](const QString& key) {
        return key.compare(path, Qt::CaseInsensitive) == 0 ||
               key.startsWith(path + Delimiter, Qt::CaseInsensitive);
    });
}

} // namespace

TRegistry::TRegistry(quint32 access) : FAccess(access) {}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
    if (RootKey != HKEY_CURRENT_USER)
        return false;
    const QString base = key.startsWith(Delimiter) ? QString() : CurrentPath();
    // Dropping empty parts removes stray backslashes: with A\B open, "C\" gives A\B\C and "\C"
    // gives C.
    const QString path =
        (base + Delimiter + key).split(Delimiter, Qt::SkipEmptyParts).join(Delimiter);
    if (path.isEmpty() || (!canCreate && !KeyExists(TIniFile(StoreFileName()), path)))
        return false;
    // Reached only after the checks, so a failed OpenKey leaves the earlier key open.
    FCurrentPath = path;
    return true;
}

void TRegistry::CloseKey() {
    FCurrentPath.reset();
}

bool TRegistry::ValueExists(const QString& name) const {
    return FCurrentPath && TIniFile(StoreFileName()).ValueExists(*FCurrentPath, name);
}

QString TRegistry::ReadString(const QString& name) const {
    if (!FCurrentPath || !(FAccess & KEY_QUERY_VALUE))
        throw ERegistryException("Failed to get data for '" + name + "'");
    return TIniFile(StoreFileName()).ReadString(*FCurrentPath, name, {});
}

void TRegistry::WriteString(const QString& name, const QString& value) {
    // KEY_READ (0x20019) lacks the set bit 0x0002, so a registry opened with it throws here.
    if (!FCurrentPath || !(FAccess & KEY_SET_VALUE))
        throw ERegistryException("Failed to set data for '" + name + "'");
    const QString fileName = StoreFileName();
    try {
        QDir().mkpath(QFileInfo(fileName).path());
        TIniFile(fileName).WriteString(*FCurrentPath, name, value);
    } catch (const EIniFileException&) {
        throw ERegistryException("Failed to set data for '" + name + "'");
    }
}

QString TRegistry::StoreFileName() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/varnholt-registry.ini");
}
