// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppData.h"

#include "common/Paths.h"
#include "common/SystemFolders.h"
#include "platform/os/Autostart.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/DeleteAfterExit.h"
#include "platform/os/Exceptions.h"
#include "platform/os/ProcessPriority.h"
#include "platform/os/Shell.h"
#include "platform/os/Spawn.h"
#include "platform/ui/Form.h"
#include "platform/ui/TaskbarPresence.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString ExecutablePath() {
    return QCoreApplication::applicationFilePath();
}

// Ends the program through the normal end of its message loop once the current message is
// done, so that its windows are destroyed and save their settings.
void TerminateApplication() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// The script's extension takes the place of the name's last one, if it still has one.
QString ScriptName(const QString& ShortName) {
    const qsizetype dot = ShortName.lastIndexOf('.');
    return (dot < 0 ? ShortName : ShortName.left(dot)) + QStringLiteral(".sh");
}

} // namespace

void TAppData::HideFromTaskbar() {
    bool hidden = false;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TForm*>(window))
            hidden = SkipTaskbar(form) || hidden;
    if (!hidden)
        OutputDebugString(QStringLiteral("HideFromTaskbar: the window system has no taskbar hint"));
}

void TAppData::SetMaxPriority() {
    RaiseToHighestOrdinaryPriority();
}

void TAppData::Restart() {
    ShellOpen(ExecutablePath(), std::nullopt, QString(), SW_SHOWNORMAL);
    TerminateApplication();
}

void TAppData::SelfDelete() {
    // Without a temporary folder the name alone would land the script in the current folder.
    const QString folder = GetTempFolder();
    if (folder.isEmpty())
        throw EFCreateError(ScriptName(AppShortName()),
                            QStringLiteral("The temporary folder does not exist."));
    const QString script = folder + ScriptName(AppShortName());
    const QString failure =
        ReplaceFile(script, DeleteAfterExitScript(QCoreApplication::applicationPid(),
                                                  ExecutablePath(), script));
    if (!failure.isEmpty())
        throw EFCreateError(script, failure);
    SpawnInBackground(QStringLiteral("/bin/sh"), {script});
    TerminateApplication();
}

bool TAppData::RunFileAtWinStartUp(const QString& FilePath, bool Active) {
    try {
        if (FilePath.isEmpty())
            return false;
        return SetAutostartEntry(ExtractOnlyName(FilePath),
                                 {QFileInfo(FilePath).absoluteFilePath()}, Active);
    } catch (...) {
        return false;
    }
}

bool TAppData::RunSelfAtWinStartUp(bool Active) {
    return RunFileAtWinStartUp(ExecutablePath(), Active);
}
