// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Counts, from outside the code that writes it, how often the kernel saw one file in a folder
// replaced by a rename (IN_MOVED_TO) or written and closed under its own name (IN_CLOSE_WRITE).
class FileWrites {
public:
    FileWrites(const QString& Folder, const QString& FileName);
    ~FileWrites();
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    bool Valid() const { return FWatch >= 0; }

    // The writes since the last call; the kernel queues them before the causing call returns.
    int Take();

private:
    int FFd;
    int FWatch = -1;
    QByteArray FName;
};
