// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Shell.h"

#include "platform/os/ExactPath.h"
#include "platform/os/ProgramFile.h"
#include "platform/os/Spawn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// Result codes of the classic shell call that the stand-in can produce.
enum : int {
    SE_ERR_OUTOFRESOURCES = 0,
    XDG_ERR_SYNTAX = 1,
    SE_ERR_FNF = 2,
    SE_ERR_PNF = 3,
    SE_ERR_ACTIONFAILED = 4, // also xdg-open's own status for a failed action
    SE_ERR_ACCESSDENIED = 5,
    SE_ERR_OOM = 8,
    ERROR_BAD_FORMAT = 11,
    SE_ERR_SHARE = 26,
    SE_ERR_NOASSOC = 31,
    SHELL_ACCEPTED = 33,
};

// Only xdg-open's exit status tells whether the desktop could open a target. One that takes
// longer than this to answer has started something that runs in its foreground: accepted.
constexpr std::chrono::seconds OpenerVerdictWait{3};

int ShellErrorOf(int error) {
    switch (error) {
    case ENOENT:
        return SE_ERR_FNF;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return SE_ERR_PNF;
    case EACCES:
    case EPERM:
        return SE_ERR_ACCESSDENIED;
    case ENOMEM:
        return SE_ERR_OOM;
    case EAGAIN:
    case EMFILE:
    case ENFILE:
    case E2BIG:
        return SE_ERR_OUTOFRESOURCES;
    case ENOEXEC:
    case ELIBBAD:
        return ERROR_BAD_FORMAT;
    case ETXTBSY:
        return SE_ERR_SHARE;
    default:
        return SE_ERR_ACTIONFAILED;
    }
}

int OpenerResult(int waitStatus) {
    if (!WIFEXITED(waitStatus))
        return SE_ERR_ACTIONFAILED;
    switch (WEXITSTATUS(waitStatus)) {
    case 0:
        return SHELL_ACCEPTED;
    case 1:
        return XDG_ERR_SYNTAX;
    case 2:
        return SE_ERR_FNF;
    case 3:
        return SE_ERR_NOASSOC;
    default:
        return SE_ERR_ACTIONFAILED;
    }
}

int OpenWithDesktop(const QString& Target, const QString& WorkDir) {
    // xdg-open would take a leading dash for an option of its own.
    const QString target = Target.startsWith(QLatin1Char('-')) ? "./" + Target : Target;
    TSpawnedProcess opener = SpawnDetached(QStringLiteral("xdg-open"), {target}, WorkDir);
    if (opener.Error == ENOENT)
        return SE_ERR_NOASSOC; // without xdg-open nothing can open it
    if (opener.Error != 0)
        return ShellErrorOf(opener.Error);
    if (opener.WaitStatus.wait_for(OpenerVerdictWait) != std::future_status::ready)
        return SHELL_ACCEPTED;
    return OpenerResult(opener.WaitStatus.get());
}

int RunProgram(const QString& Program, const std::optional<QString>& Params,
               const QString& WorkDir) {
    const QStringList arguments = Params ? QProcess::splitCommand(*Params) : QStringList();
    const int error = SpawnDetached(Program, arguments, WorkDir).Error;
    return error == 0 ? SHELL_ACCEPTED : ShellErrorOf(error);
}

bool ItemExists(const QString& Path) {
    struct stat status;
    return lstat(QFile::encodeName(Path).constData(), &status) == 0;
}

int OpenWithSystem(const QString& File, const std::optional<QString>& Params,
                   const QString& WorkDir, int) {
    if (!WorkDir.isEmpty() && !QFileInfo(WorkDir).isDir())
        return SE_ERR_PNF;
    if (File.isEmpty() || !PathIsExact(File))
        return SE_ERR_FNF;
    QString target = File;
    if (!QDir::isAbsolutePath(File)) {
        // As in the shell, a name without a folder runs only from PATH.
        if (!File.contains(QLatin1Char('/'))) {
            const QString program = QStandardPaths::findExecutable(File);
            if (!program.isEmpty())
                return RunProgram(program, Params, WorkDir);
        }
        // The opener starts in `WorkDir`, where a relative path would name something else.
        // One that names nothing here may be an address; only the opener knows.
        if (!ItemExists(File))
            return OpenWithDesktop(File, WorkDir);
        target = QDir::current().absoluteFilePath(File);
        // Never a program from our folder by its bare name, as in the shell.
        if (!File.contains(QLatin1Char('/')))
            return OpenWithDesktop(target, WorkDir);
    }
    struct stat status;
    if (stat(QFile::encodeName(target).constData(), &status) != 0)
        return ShellErrorOf(errno);
    return IsProgramFile(target) ? RunProgram(target, Params, WorkDir)
                                 : OpenWithDesktop(target, WorkDir);
}

ShellOpenHandler& InstalledHandler() {
    static ShellOpenHandler handler;
    return handler;
}

} // namespace

int ShellOpen(const QString& File, const std::optional<QString>& Params, const QString& WorkDir,
              int ShowCmd) {
    const ShellOpenHandler& handler = InstalledHandler();
    return handler ? handler(File, Params, WorkDir, ShowCmd)
                   : OpenWithSystem(File, Params, WorkDir, ShowCmd);
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler) {
    return std::exchange(InstalledHandler(), std::move(handler));
}
