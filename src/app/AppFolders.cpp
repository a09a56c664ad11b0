// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppData.h"

#include "common/Folders.h"
#include "common/MessageBoxes.h"
#include "common/NameChars.h"
#include "common/Paths.h"
#include "common/SystemFolders.h"
#include "platform/os/Exceptions.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// A CMake build tree: the program runs from the folder it was built in.
const QString DevelopmentMarker = QStringLiteral("CMakeCache.txt");
const QString SystemFolder = QStringLiteral("system") + PathDelimiter();
const QString BetaTesterMarker = QStringLiteral("betatester");

QString ExeName() {
    return QCoreApplication::applicationFilePath();
}

// An unknown executable folder must not turn into a look-up in the current folder.
bool FileIn(const QString& Folder, const QString& Name) {
    return !Folder.isEmpty() && QFileInfo::exists(Folder + Name);
}

// AppName becomes a folder and a file name.
void CheckAppName() {
    // With an empty name AppDataFolder would come out as the parent folder that other programs
    // share.
    Assert(!AppName.isEmpty(), QStringLiteral("AppName is empty!"));
    Assert(HasValidFileNameChars(AppName), QStringLiteral("Invalid chars in AppName: ") + AppName);
}

} // namespace

QString TAppData::CurFolder() const {
    return ExtractFolder(ExeName(), true);
}

QString TAppData::SysDir() const {
    return CurFolder() + SystemFolder;
}

bool TAppData::CheckSysDir() const {
    const bool exists = DirectoryExists(SysDir());
    if (!exists)
        ShowErrorBox(QStringLiteral(
            "The program was not properly installed! The \"System\" folder is missing."));
    return exists;
}

QString TAppData::AppShortName() const {
    return ExtractOnlyName(ExeName());
}

QString TAppData::GetLastUsedFolder() const {
    // The documents folder stands in until SetLastUsedFolder has been given a non-empty value.
    return FLastFolder.isEmpty() ? GetMyDocuments() : FLastFolder;
}

QString TAppData::AppDataFolder(bool ForceDir) {
    CheckAppName();
    // The inner Trail separates the system folder from AppName; the outer one lets callers append
    // a file name directly, as IniFile does.
    const QString folder = Trail(Trail(GetSpecialFolder(CSIDL_APPDATA, false)) + AppName);
    if (ForceDir)
        ForceDirectories(folder);
    return folder;
}

QString TAppData::AppDataFolderAllUsers() const {
    CheckAppName();
    const QString folder = Trail(GetSpecialFolder(CSIDL_COMMON_APPDATA, false) + AppName);
    if (!DirectoryExists(folder))
        ForceDirectories(folder);
    return folder;
}

QString TAppData::IniFile() {
    CheckAppName();
    // Passing false means that asking for the path creates nothing, so the folder may not exist
    // yet. For AppName "Demo" the result ends in Demo/Demo.ini.
    return AppDataFolder(false) + AppName + QStringLiteral(".ini");
}

bool TAppData::RunningHome() {
    // Being static, this cannot call CurFolder and works out the executable's folder itself.
    return FileIn(ExtractFolder(ExeName(), true), DevelopmentMarker);
}

bool TAppData::BetaTesterMode() const {
    const QString folder = CurFolder();
    return FileIn(folder, BetaTesterMarker) || FileIn(folder, SystemFolder + BetaTesterMarker);
}
