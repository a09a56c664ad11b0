// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/ProgramFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <sys/stat.h>

namespace {

bool StartsAsProgram(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A script shorter than four bytes still matches "#!", while an ELF image must match all four.
    const QByteArray start = file.read(4);
    return start == "\177ELF" || start.startsWith("#!");
}

// A name the type database does not know leaves the decision to the content.
bool NameAllowsProgram(const QString& path) {
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QFileInfo(path).fileName());
    if (types.isEmpty())
        return true;
    for (const QMimeType& type : types)
        if (type.inherits(QStringLiteral("application/x-executable")))
            return true;
    return false;
}

} // namespace

bool IsProgramFile(const QString& Path) {
    struct stat status;
    if (stat(QFile::encodeName(Path).constData(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0)
        return false;
    return StartsAsProgram(Path) && NameAllowsProgram(Path);
}
