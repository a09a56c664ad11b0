#include "platform/os/Spawn.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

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

class TSpawnAttributes {
public:
    TSpawnAttributes() {
        posix_spawnattr_init(&FAttributes);
        // The child must not inherit our blocked signals or ignored ones.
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
    ~TFileActions() { posix_spawn_file_actions_destroy(&FActions); }
    TFileActions(const TFileActions&) = delete;
    TFileActions& operator=(const TFileActions&) = delete;
    const posix_spawn_file_actions_t* Get() const { return &FActions; }

private:
    posix_spawn_file_actions_t FActions;
};

} // namespace

TArgumentVector::TArgumentVector(const QString& Program, const QStringList& Arguments) {
    FEncoded.push_back(QFile::encodeName(Program));
    for (const QString& argument : Arguments)
        FEncoded.push_back(QFile::encodeName(argument));
    for (QByteArray& text : FEncoded)
        FPointers.push_back(text.data());
    FPointers.push_back(nullptr);
}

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
