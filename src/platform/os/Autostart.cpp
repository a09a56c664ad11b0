// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <optional>

namespace {

// Writes and removes the desktop entries that start programs at logon. SetAutostartEntry checks
// the name, then removes the file or lets WriteEntry build it. A command passes three layers in a
// fixed order: an argument that is empty or holds a reserved character is quoted, each '%' is
// doubled, and the joined line gets the escapes of a string value. A control character without an
// escape makes the write fail before the disk is touched.
bool NeedsQuotes(const QString& Argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    if (Argument.isEmpty())
        return true;
    for (const QChar c : Argument)
        if (reserved.contains(c))
            return true;
    return false;
}

QString QuotedArgument(const QString& Argument) {
    if (!NeedsQuotes(Argument))
        return Argument;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : Argument) {
        // Within double quotes these four still have a meaning and need a backslash: a $b becomes
        // "a \$b".
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// The escapes of an entry's string values. Control characters without an escape cannot be
// held at all.
std::optional<QString> EscapedValue(const QString& Value) {
    QString escaped;
    for (const QChar c : Value) {
        if (c == '\\')
            escaped += QStringLiteral("\\\\");
        else if (c == '\n')
            escaped += QStringLiteral("\\n");
        else if (c == '\t')
            escaped += QStringLiteral("\\t");
        else if (c == '\r')
            escaped += QStringLiteral("\\r");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
        else
            escaped += c;
    }
    return escaped;
}

// Quoting, then field codes ('%' stands for itself only doubled), then the string escapes.
std::optional<QString> ExecValue(const QStringList& Command) {
    QStringList words;
    for (const QString& argument : Command)
        words << QuotedArgument(argument).replace('%', QStringLiteral("%%"));
    // The backslashes that quoting added are escaped once more here: the argument a$b is "a\$b"
    // after quoting and "a\\$b" in the file.
    return EscapedValue(words.join(' '));
}

// The name becomes part of a path: a slash would lead to another directory, and a NUL cannot stand
// in a file name.
bool IsPlainFileName(const QString& Name) {
    return !Name.isEmpty() && Name != "." && Name != ".." && !Name.contains('/') &&
           !Name.contains(QChar(0));
}

bool WriteEntry(const QString& Path, const QString& Name, const QStringList& Command) {
    const std::optional<QString> name = EscapedValue(Name);
    const std::optional<QString> exec = ExecValue(Command);
    if (!name || !exec || !QDir().mkpath(QFileInfo(Path).path()))
        return false;
    // QSaveFile replaces the target only in commit(), so a failed or short write leaves an earlier
    // entry as it was.
    QSaveFile file(Path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + *name +
                         QStringLiteral("\nExec=") + *exec + '\n';
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

QString AutostartEntryPath(const QString& Name) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + Name + QStringLiteral(".desktop");
}

bool SetAutostartEntry(const QString& Name, const QStringList& Command, bool Active) {
    // The command must not be empty for a removal either, although it is not used there.
    if (!IsPlainFileName(Name) || Command.isEmpty())
        return false;
    const QString path = AutostartEntryPath(Name);
    if (Active)
        return WriteEntry(path, Name, Command);
    QFile entry(path);
    // A failed removal still counts as done if nothing is there. exists() follows links and is
    // false for one whose target is missing, so the link itself is tested too.
    return entry.remove() || (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
}
