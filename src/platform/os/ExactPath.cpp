// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/ExactPath.h"

#include <QFile>
#include <dirent.h>
#include <memory>

namespace {

// Walks a path name by name and lists a folder only for a name that holds U+FFFD, so a path
// without it costs no disk access. Such a name passes when one directory entry matches its encoded
// bytes and no other entry decodes to the same text; a folder that cannot be listed counts as a
// failure.
constexpr QChar Replacement(0xFFFD);

bool OnlyExactNameIn(const QString& folder, const QString& name) {
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(
        opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData()),
        closedir);
    if (!listing)
        return false;
    const QByteArray wanted = QFile::encodeName(name);
    int exact = 0;
    int alike = 0;
    while (const dirent* entry = readdir(listing.get())) {
        const QByteArray bytes(entry->d_name);
        if (bytes == wanted)
            ++exact;
        else if (QFile::decodeName(bytes) == name)
            ++alike;
    }
    return exact == 1 && alike == 0;
}

} // namespace

bool PathIsExact(const QString& Path) {
    if (!Path.contains(Replacement))
        return true;
    QString folder = Path.startsWith(QChar('/')) ? QStringLiteral("/") : QString();
    for (const QString& name : Path.split(QChar('/'), Qt::SkipEmptyParts)) {
        if (name.contains(Replacement) && !OnlyExactNameIn(folder, name))
            return false;
        // For `/a/b` the folder grows from `/` to `/a/`; a relative path starts empty, which is
        // listed as `.`.
        folder += name + QChar('/');
    }
    return true;
}
