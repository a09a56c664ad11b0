// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/CopyData.h"

#include <QString>
#include <chrono>
#include <optional>

// The channel between instances of a program: a Unix stream socket named after a class name in
// the user's runtime folder. Only processes of the same user reach one another through it.

// Where the instance of `ClassName` listens: in $XDG_RUNTIME_DIR when that is a private folder
// of ours, else in a private folder of ours under the temporary folder. Empty when neither is
// safe to use or the name gives no usable socket path.
QString InstanceSocketPath(const QString& ClassName);

// Whether the process at the other end of the connected socket `Socket` runs as our user.
bool PeerIsOwnUser(int Socket);

// Whether an instance of our user listens under `ClassName`.
bool InstanceListening(const QString& ClassName);

// Removes the socket at `Path` when no one listens on it any more, so that a new instance can
// listen there. False when an instance still listens or the path holds something else.
bool RemoveStaleSocket(const QString& Path);

// Held while an instance checks for, removes, takes or gives up the socket at `SocketPath`:
// of instances started together exactly one then listens, and an ending instance never
// removes the socket of the one that follows it. The lock is a file beside the socket; it
// waits a bounded time for another holder, so a hung instance never hangs the next one.
class TInstanceLock {
public:
    explicit TInstanceLock(const QString& SocketPath);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;
    bool Held() const { return FHeld; }

private:
    int FFd = -1;
    bool FHeld = false;
};

// Hands `Data` to the instance of `ClassName` and waits at most `Timeout` for its answer.
// Empty when no instance of our user listens, it refused the record, or it did not answer in
// time: a hung instance never hangs the sender.
std::optional<qint32> SendCopyData(const QString& ClassName, const TCopyDataStruct& Data,
                                   std::chrono::milliseconds Timeout);
