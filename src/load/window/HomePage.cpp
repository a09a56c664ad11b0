// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/window/HomePage.h"

#include "app/AppData.h"
#include "platform/os/IniFile.h"

namespace {
const QString DefaultHomePage =
    QStringLiteral("https://en.wikipedia.org/wiki/Stress_testing_(computing)");
}

// A setting of the main window's section; without an application object there is no settings
// file to ask.
QString HomePageAddress() {
    if (AppData == nullptr)
        return DefaultHomePage;
    return TIniFile(AppData->IniFile())
        .ReadString(QStringLiteral("FrmMain"), QStringLiteral("HomePage"), DefaultHomePage);
}
