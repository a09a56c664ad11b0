// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/DeleteAfterExit.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Inside single quotes the shell takes every byte as it is, save the quote itself: that one
// closes the word, goes in escaped, and a new word opens.
QByteArray ShellWord(const QString& Path) {
    QByteArray word = QFile::encodeName(Path);
    // The path /tmp/it's becomes '/tmp/it'\''s' in the script.
    word.replace('\'', "'\\''");
    return '\'' + word + '\'';
}

} // namespace

QByteArray DeleteAfterExitScript(qint64 Process, const QString& Target, const QString& ScriptPath) {
    const QByteArray target = ShellWord(Target);
    // Signal 0 is not delivered; kill only tells whether the process exists. -e follows links and
    // misses a dangling one, which -L finds. The 60th failed rm ends the loop, and the script
    // still removes itself.
    return "while kill -0 " + QByteArray::number(Process) +
           " 2>/dev/null; do sleep 1; done\n"
           "failures=0\n"
           "while [ -e " +
           target + " ] || [ -L " + target +
           " ]; do\n"
           "    rm -f -- " +
           target +
           " 2>/dev/null || {\n"
           "        failures=$((failures + 1))\n"
           "        [ \"$failures\" -lt 60 ] || break\n"
           "        sleep 1\n"
           "    }\n"
           "done\n"
           "rm -f -- " +
           ShellWord(ScriptPath) + "\n";
}

QString ReplaceFile(const QString& Path, const QByteArray& Text) {
    // The temporary file lies beside the target, so the rename stays within one file system and
    // swaps the content in one step. Until then an early return lets the destructor delete it and
    // leaves the target untouched.
    QTemporaryFile file(Path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return file.errorString();
    // The flush brings out write errors while the old content is still in place.
    if (file.write(Text) != Text.size() || !file.flush())
        return file.errorString();
    file.close();
    if (std::rename(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(Path).constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // The temporary name is gone after the rename, so the destructor must not delete by it.
    file.setAutoRemove(false);
    return {};
}
