/*
 * Starts a program through posix_spawn and lets it run on its own. SpawnInBackground first tries
 * the idle scheduling policy, then falls back to an ordinary start with a changed nice value, and
 * hands the child to a detached thread that waits for its end. TBackgroundAttributes holds the
 * settings of one attempt and releases them afterwards.
 */
#include "platform/os/BackgroundSpawn.h"

#include "platform/os/Spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

constexpr int LowestNice = 19;

class TBackgroundAttributes {
public:
    explicit TBackgroundAttributes(bool Idle) {
        posix_spawnattr_init(&FAttributes);
        posix_spawn_file_actions_init(&FActions);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        // A child inherits blocked and ignored signals. The empty mask and the default actions
        // keep our own signal settings from reaching it.
        posix_spawnattr_setsigmask(&FAttributes, &none);
        posix_spawnattr_setsigdefault(&FAttributes, &all);
        short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (Idle) {
            // SCHED_IDLE accepts only a static priority of 0.
            const sched_param none_priority{};
            posix_spawnattr_setschedpolicy(&FAttributes, SCHED_IDLE);
            posix_spawnattr_setschedparam(&FAttributes, &none_priority);
            flags |= POSIX_SPAWN_SETSCHEDULER;
        }
        posix_spawnattr_setflags(&FAttributes, flags);
        // File actions run in the order they are added: 0 to 2 are opened on /dev/null, then
        // everything from 3 upwards is closed.
        for (int fd = 0; fd <= 2; ++fd)
            posix_spawn_file_actions_addopen(&FActions, fd, "/dev/null",
                                             fd == 0 ? O_RDONLY : O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&FActions, 3);
    }
    ~TBackgroundAttributes() {
        posix_spawn_file_actions_destroy(&FActions);
        posix_spawnattr_destroy(&FAttributes);
    }
    TBackgroundAttributes(const TBackgroundAttributes&) = delete;
    TBackgroundAttributes& operator=(const TBackgroundAttributes&) = delete;

    int Spawn(pid_t& Child, char* const* Argv) const {
        // posix_spawn does not search PATH, so Argv[0] must already be a path. It returns the
        // error number instead of setting errno.
        return posix_spawn(&Child, Argv[0], &FActions, &FAttributes, Argv, environ);
    }

private:
    posix_spawnattr_t FAttributes;
    posix_spawn_file_actions_t FActions;
};

} // namespace

int SpawnInBackground(const QString& Program, const QStringList& Arguments) {
    const TArgumentVector argv(Program, Arguments);

    pid_t child = 0;
    int error = TBackgroundAttributes(true).Spawn(child, argv.Data());
    if (error == EPERM || error == EINVAL) {
        // Where the idle policy is not allowed, the lowest nice value has to do.
        error = TBackgroundAttributes(false).Spawn(child, argv.Data());
        // Applied once the child exists, so it may run for a moment at our own priority. A failure
        // here does not make the start fail.
        if (error == 0)
            setpriority(PRIO_PROCESS, id_t(child), LowestNice);
    }
    if (error != 0)
        return error;
    // Reaped here should we still run when it ends, so that it never lingers as a zombie.
    std::thread([child] {
        // A signal can interrupt the wait, which is then repeated; any other error ends the
        // thread. The child's id is captured by value because the function has returned by then.
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}
