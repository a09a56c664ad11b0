// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <future>

// A program started apart from this one: from an argument vector, never through a shell, in a
// session of its own so that it outlives us and our terminal. A detached reaper thread waits
// for it, so it never lingers as a zombie; the wait status is there for a caller who wants it.
struct TSpawnedProcess {
    int Error = 0; // errno of a failed start, 0 when the program runs
    std::shared_future<int> WaitStatus;
};

// A `Program` without a slash is looked up on PATH. An empty `WorkDir` keeps ours.
TSpawnedProcess SpawnDetached(const QString& Program, const QStringList& Arguments,
                              const QString& WorkDir);

// Starts `Program` (an absolute path) with `Arguments` apart from this process: in a session
// of its own, at the idle scheduling policy from its first instruction (the lowest nice value
// where that policy is refused, said on the debug output), with none of our descriptors (its
// standard ones are /dev/null). Never through a shell. Returns 0, or the errno of a failed start.
int SpawnInBackground(const QString& Program, const QStringList& Arguments);
