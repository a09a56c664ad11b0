// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <chrono>

// The advisory lock that every writer of the files in one folder holds while it reads, changes
// and replaces one of them, so that two processes never write over each other's changes.
// The kernel drops the lock of a process that dies, so no one waits on a dead writer; readers
// take no lock at all, since a file is only ever replaced whole.
class TFolderLock {
public:
    enum class TState {
        Held,
        // The folder's file system keeps no locks: writers go on as if alone.
        Unsupported,
        // The folder cannot be opened, or another writer kept the lock past the patience given.
        Failed,
    };

    TFolderLock(const QString& Folder, std::chrono::milliseconds Patience);
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    TState State() const { return FState; }

private:
    int FFd = -1;
    TState FState = TState::Failed;
};
