#include "app/AppData.h"

#include "common/Folders.h"
#include "common/NameChars.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/Application.h"

#include <QFileInfo>
#include <memory>
#include <utility>

TAppData* AppData = nullptr;
QString AppName;
bool AppDataConstructed = false;
bool Initializing = false;

TAppData::TAppData(const QString& aAppName, const QString& WindowClassName)
    : FSingleInstClassName(WindowClassName.isEmpty() ? aAppName : WindowClassName) {
    Initializing = true;
    if (AppDataConstructed)
        throw Exception(QStringLiteral("Error! AppData aready constructed!"));
    AppDataConstructed = true;
    Assert(HasValidPathChars(aAppName), QStringLiteral("Invalid characters in AppName") + aAppName);
    Assert(!aAppName.isEmpty(), QStringLiteral("AppName is empty!"));
    AppName = aAppName;
    Application::SetTitle(aAppName);
    FRunningFirstTime = !QFileInfo::exists(IniFile());
    ForceDirectories(AppDataFolder(false));
}

TAppData::~TAppData() = default;

void TAppData::RaiseIfStillInitializing() {
    if (Initializing)
        throw Exception(QStringLiteral("Application not properly initialized.\r\n\r\nPLEASE REPORT "
                                       "the steps necessary to reproduce this bug and restart the "
                                       "application."));
}

void ReleaseAppData() {
    std::unique_ptr<TAppData> released(std::exchange(AppData, nullptr));
    released.reset();
    AppName.clear();
}
