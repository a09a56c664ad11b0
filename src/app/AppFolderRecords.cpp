// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppData.h"

#include "common/RegistryStrings.h"

namespace {

const QString RegistryBaseKey = QStringLiteral("Software\\Varnholt\\");
const QString AppDataPathValue = QStringLiteral("App data path");
const QString InstallPathValue = QStringLiteral("Install path");

} // namespace

void TAppData::WriteAppDataFolder() const {
    // AppDataFolder(false) only works out the path, so recording it creates no folder.
    RegWriteString(HKEY_CURRENT_USER, RegistryBaseKey + AppName, AppDataPathValue,
                   AppDataFolder(false), true);
}

QString TAppData::ReadAppDataFolder(const QString& UninstalledApp) const {
    return RegReadString(HKEY_CURRENT_USER, RegistryBaseKey + UninstalledApp, AppDataPathValue);
}

void TAppData::WriteInstalationFolder() const {
    RegWriteString(HKEY_CURRENT_USER, RegistryBaseKey + AppName, InstallPathValue, CurFolder(),
                   true);
}

QString TAppData::ReadInstalationFolder(const QString& UninstalledApp) const {
    return RegReadString(HKEY_CURRENT_USER, RegistryBaseKey + UninstalledApp, InstallPathValue);
}
