// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <string>

// A folder whose disk a test fills, to meet a full disk for real: a small tmpfs of its own,
// mounted for the object's life. Where mounting is not permitted, the folder is an ordinary one
// and its writes run in a child that may write no file longer than a few bytes, which fails the
// same writes with "File too large" instead.
class TFullDisk {
public:
    TFullDisk();
    ~TFullDisk();
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

    // Why no full disk can be had here; empty when one can.
    const std::string& Why() const { return FWhy; }
    QString FilePath(const QString& Name) const { return FFolder.filePath(Name); }
    // The system's words for the failure the disk gives.
    QString Reason() const;

    // Runs `Write` in a child, with no room left on the disk, and gives the message of the
    // Exception it raised: "" when it raised none, or a word on how the child ended otherwise.
    // The room comes back afterwards.
    QString Raised(const std::function<void()>& Write);

private:
    QTemporaryDir FFolder;
    bool FMounted = false;
    std::string FWhy;
};
