// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ThrowAwayHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Sets variables for the whole process, so call it before anything reads them, and keep `Home`
// alive meanwhile.
void UseThrowAwayHome(const QTemporaryDir& Home) {
    const QByteArray root = Home.path().toUtf8();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/.config");
    qputenv("XDG_DATA_HOME", root + "/.local/share");
    qputenv("XDG_CACHE_HOME", root + "/.cache");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    QDir().mkpath(Home.filePath("runtime"));
    // Mode 0700, set explicitly because mkpath leaves the access to the umask, often 0755.
    QFile::setPermissions(Home.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
