// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/SystemFolders.h"

#include "common/Paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// A number outside the list gives an empty string, which GetSpecialFolder returns as it is, before
// mkpath or Trail.
QString ShellFolder(int CSIDL) {
    switch (CSIDL) {
    case CSIDL_PERSONAL:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case CSIDL_APPDATA:
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    case CSIDL_COMMON_APPDATA:
        return QStringLiteral("/var/lib");
    case CSIDL_SYSTEM:
        return QStringLiteral("/usr/bin");
    default:
        return {};
    }
}

const QString FallbackTaskManager = QStringLiteral("gnome-system-monitor");

// $XDG_CURRENT_DESKTOP lists the desktop's names, most specific first ("ubuntu:GNOME").
QString DesktopTaskManager() {
    static const struct {
        const char* Desktop;
        const char* Program;
    } monitors[] = {
        {"GNOME", "gnome-system-monitor"},
        {"Unity", "gnome-system-monitor"},
        {"X-Cinnamon", "gnome-system-monitor"},
        {"Budgie", "gnome-system-monitor"},
        {"KDE", "plasma-systemmonitor"},
        {"XFCE", "xfce4-taskmanager"},
        {"MATE", "mate-system-monitor"},
        {"LXDE", "lxtask"},
        {"LXQt", "qps"},
    };
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QChar(':'), Qt::SkipEmptyParts);
    // The outer loop runs over the desktop's names, so their order decides. For "ubuntu:GNOME",
    // "ubuntu" matches no row and "GNOME" does. A match whose program is not installed does not
    // end the search.
    for (const QString& desktop : desktops)
        for (const auto& monitor : monitors)
            if (desktop.compare(QLatin1String(monitor.Desktop), Qt::CaseInsensitive) == 0) {
                const QString found = QStandardPaths::findExecutable(monitor.Program);
                if (!found.isEmpty())
                    return found;
            }
    return {};
}

} // namespace

QString GetSpecialFolder(int CSIDL, bool ForceDir) {
    const QString folder = ShellFolder(CSIDL);
    // mkpath also succeeds when the folder is already there, so `ForceDir` fails only if it cannot
    // be made.
    if (folder.isEmpty() || (ForceDir && !QDir().mkpath(folder)))
        return {};
    return Trail(folder);
}

QString GetMyDocuments() {
    return GetSpecialFolder(CSIDL_PERSONAL, false);
}

QString GetTempFolder() {
    return Trail(QDir::tempPath());
}

QString GetSystemDir() {
    return GetSpecialFolder(CSIDL_SYSTEM, false);
}

QString GetTaskManager() {
    const QString own = DesktopTaskManager();
    if (!own.isEmpty())
        return own;
    for (const char* program : {"gnome-system-monitor", "plasma-systemmonitor", "xfce4-taskmanager",
                                "mate-system-monitor", "lxtask", "qps"}) {
        const QString found = QStandardPaths::findExecutable(program);
        if (!found.isEmpty())
            return found;
    }
    // GetSystemDir ends with the delimiter, so joining gives "/usr/bin/gnome-system-monitor".
    return GetSystemDir() + FallbackTaskManager;
}
