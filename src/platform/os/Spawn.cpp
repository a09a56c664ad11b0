// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Spawn.h"
#include "platform/os/DebugOutput.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int LowestNice = 19;

// A reaper thread per child rather than a double spawn: posix_spawn then still reports the
// exec errno of the program itself, and only this child is waited for, never others'.
std::shared_future<int> ReapInBackground(pid_t child) {
    std::promise<int> exit;
    std::shared_future<int> status = exit.get_future().share();
    std::thread([child, exit = std::move(exit)]() mutable {
        int waitStatus = 0;
        while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
        }
        exit.set_value(waitStatus);
    }).detach();
    return status;
}

// A session of its own, and none of our blocked or ignored signals.
class TSpawnAttributes {
public:
    TSpawnAttributes() {
        posix_spawnattr_init(&FAttributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&FAttributes, &none);
        posix_spawnattr_setsigdefault(&FAttributes, &all);
        posix_spawnattr_setflags(&FAttributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                   POSIX_SPAWN_SETSIGDEF);
    }
    ~TSpawnAttributes() { posix_spawnattr_destroy(&FAttributes); }
    TSpawnAttributes(const TSpawnAttributes&) = delete;
    TSpawnAttributes& operator=(const TSpawnAttributes&) = delete;
    const posix_spawnattr_t* Get() const { return &FAttributes; }

private:
    posix_spawnattr_t FAttributes;
};

class TFileActions {
public:
    explicit TFileActions(const QByteArray& workDir) {
        posix_spawn_file_actions_init(&FActions);
        if (!workDir.isEmpty())
            posix_spawn_file_actions_addchdir_np(&FActions, workDir.constData());
    }
    // Standard descriptors on /dev/null and none of ours beyond them.
    void Isolate() {
        for (int fd = 0; fd <= 2; ++fd)
            posix_spawn_file_actions_addopen(&FActions, fd, "/dev/null",
                                             fd == 0 ? O_RDONLY : O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&FActions, 3);
    }
    ~TFileActions() { posix_spawn_file_actions_destroy(&FActions); }
    TFileActions(const TFileActions&) = delete;
    TFileActions& operator=(const TFileActions&) = delete;
    const posix_spawn_file_actions_t* Get() const { return &FActions; }

private:
    posix_spawn_file_actions_t FActions;
};

// An argument vector as exec takes it, in the file system's encoding; it lives as long as the
// object does.
class TArgumentVector {
public:
    TArgumentVector(const QString& Program, const QStringList& Arguments) {
        FEncoded.push_back(QFile::encodeName(Program));
        for (const QString& argument : Arguments)
            FEncoded.push_back(QFile::encodeName(argument));
        for (QByteArray& text : FEncoded)
            FPointers.push_back(text.data());
        FPointers.push_back(nullptr);
    }
    TArgumentVector(const TArgumentVector&) = delete;
    TArgumentVector& operator=(const TArgumentVector&) = delete;
    char* const* Data() const { return FPointers.data(); }

private:
    std::vector<QByteArray> FEncoded;
    std::vector<char*> FPointers;
};

// The idle policy where the system allows it, else the lowest nice value, for the calling
// thread alone: both are kept per thread.
void LowerCallingThread() {
    const sched_param noPriority{};
    if (sched_setscheduler(0, SCHED_IDLE, &noPriority) == 0)
        return;
    const int refused = errno;
    const bool niced = setpriority(PRIO_PROCESS, id_t(gettid()), LowestNice) == 0;
    OutputDebugString(QStringLiteral("SpawnInBackground: the idle policy was refused (%1); %2")
                          .arg(QString::fromLocal8Bit(std::strerror(refused)),
                               niced ? QStringLiteral("nice 19 instead")
                                     : QStringLiteral("nice 19 was refused too")));
}

} // namespace

TSpawnedProcess SpawnDetached(const QString& Program, const QStringList& Arguments,
                              const QString& WorkDir) {
    const TArgumentVector argv(Program, Arguments);

    const TFileActions actions(QFile::encodeName(WorkDir));
    const TSpawnAttributes attributes;
    pid_t child = 0;
    const auto spawn = Program.contains(QLatin1Char('/')) ? posix_spawn : posix_spawnp;
    const int error =
        spawn(&child, argv.Data()[0], actions.Get(), attributes.Get(), argv.Data(), environ);
    if (error != 0)
        return {error, {}};
    return {0, ReapInBackground(child)};
}

// A child takes its scheduling from the thread that starts it, before its first instruction:
// a thread of its own is lowered and starts it, so the program never runs a moment above idle
// and the caller keeps its own priority. (posix_spawn itself knows no idle policy.)
int SpawnInBackground(const QString& Program, const QStringList& Arguments) {
    const TArgumentVector argv(Program, Arguments);
    TFileActions actions({});
    actions.Isolate();
    const TSpawnAttributes attributes;
    pid_t child = 0;
    int error = 0;
    try {
        std::thread([&] {
            LowerCallingThread();
            error = posix_spawn(&child, argv.Data()[0], actions.Get(), attributes.Get(),
                                argv.Data(), environ);
        }).join();
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    if (error != 0)
        return error;
    ReapInBackground(child); // should we still run when it ends, it never lingers as a zombie
    return 0;
}
