// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/Autostart.h"
#include "InstanceAppData.h"
#include "Peer.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <optional>

namespace {

// A strict reader of what the Desktop Entry rules allow in a value and in Exec=; anything it
// does not know is an error, so a sloppy writer cannot pass by luck.
std::optional<QString> UnescapedValue(const QString& Value) {
    QString text;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        if (Value[i] != '\\') {
            text += Value[i];
            continue;
        }
        // Steps onto the character after the backslash, so the loop goes on behind the pair; a
        // backslash at the very end has nothing to escape and is an error.
        if (++i == Value.size())
            return std::nullopt;
        const QChar escaped = Value[i];
        if (escaped == 's')
            text += ' ';
        else if (escaped == 'n')
            text += '\n';
        else if (escaped == 't')
            text += '\t';
        else if (escaped == 'r')
            text += '\r';
        else if (escaped == '\\')
            text += '\\';
        else
            return std::nullopt;
    }
    return text;
}

std::optional<QStringList> ExecArguments(const QString& Exec) {
    // Characters refused outside quotes. The space is absent because it separates arguments, and
    // the percent sign because the first loop has already dealt with it.
    static const QString reserved = QStringLiteral("\t\n\"'\\><~|&;$*?#()`");
    QString line;
    // Field codes first: only "%%" may appear, for one percent sign.
    for (qsizetype i = 0; i < Exec.size(); ++i) {
        // The increment moves to the second percent sign, which is the one added below: "100%%"
        // gives "100%", while "%f" or a lone percent sign at the end is refused.
        if (Exec[i] == '%' && (++i == Exec.size() || Exec[i] != '%'))
            return std::nullopt;
        line += Exec[i];
    }
    QStringList arguments;
    QString current;
    // Kept apart from `current` being empty, so that "" counts as an empty argument while a run of
    // spaces yields none.
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == ' ') {
            if (inWord)
                arguments << current;
            current.clear();
            inWord = false;
        } else if (c == '"') {
            inWord = true;
            // A closing quote does not end the word, so "a"b is one argument, ab. After a valid
            // escape the escaped character itself is added: a backslash in the path stands as four
            // in the file, two after UnescapedValue and one here.
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\') {
                    if (++i == line.size() || !QStringLiteral("\"`$\\").contains(line[i]))
                        return std::nullopt;
                } else if (QStringLiteral("`$").contains(line[i])) {
                    return std::nullopt; // must be escaped inside quotes
                }
                current += line[i];
            }
            if (i == line.size())
                return std::nullopt;
        } else if (reserved.contains(c)) {
            return std::nullopt; // must be quoted
        } else {
            inWord = true;
            current += c;
        }
    }
    if (inWord)
        arguments << current;
    return arguments;
}

struct TEntry {
    QString Name;
    QStringList Exec;
};

std::optional<TEntry> ReadEntry(const QString& Path) {
    const QStringList lines = FileLines(Path);
    // value(0) is an empty string for an empty list, so a file that is missing or empty is refused
    // here without reading past the end.
    if (lines.value(0) != QStringLiteral("[Desktop Entry]"))
        return std::nullopt;
    TEntry entry;
    bool typed = false;
    for (const QString& line : lines.mid(1)) {
        // The first equals sign divides the line, so later ones belong to the value; a line with
        // none, such as another group's header, is an error.
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            return std::nullopt;
        const std::optional<QString> value = UnescapedValue(line.mid(equals + 1));
        if (!value)
            return std::nullopt;
        const QString key = line.left(equals);
        if (key == QStringLiteral("Type"))
            typed = *value == QStringLiteral("Application");
        else if (key == QStringLiteral("Name"))
            entry.Name = *value;
        else if (key == QStringLiteral("Exec")) {
            const std::optional<QStringList> arguments = ExecArguments(*value);
            if (!arguments)
                return std::nullopt;
            entry.Exec = *arguments;
        }
    }
    // A missing Name or Exec is not refused here; the field stays empty for the caller to compare.
    if (!typed)
        return std::nullopt;
    return entry;
}

QString AutostartFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

TEST(RunAtLogon, HostilePathsComeBackUnchangedFromTheEntry) {
    // The entry's file is named after the program without its last extension, so "Haldrix.v2.bin"
    // has to give "Haldrix.v2.desktop".
    const struct {
        QString path;
        QString entry; // the program's name without its extension
    } cases[] = {
        {"/opt/Tools/Haldrix", "Haldrix"},
        {"/opt/My Tools/it's \"quoted\"/Hal drix.exe", "Hal drix"},
        {"/opt/$HOME/`id`/$(id)/100%/a\\b/%f/Haldrix.v2.bin", "Haldrix.v2"},
        {"/opt/tab\there/new\nline/cr\rx;y|z&(w)*?#~<>/Hal%drix", "Hal%drix"},
        {"/opt/trailing\\/\\'", "\\'"},
    };
    for (const auto& test : cases) {
        ASSERT_TRUE(TheAppData().RunFileAtWinStartUp(test.path, true)) << qPrintable(test.path);
        const QString file = AutostartFolder() + '/' + test.entry + QStringLiteral(".desktop");
        const std::optional<TEntry> entry = ReadEntry(file);
        ASSERT_TRUE(entry.has_value()) << qPrintable(FileLines(file).join('\n'));
        // The whole path must be one argument; an unprotected space would split it in two.
        EXPECT_EQ(entry->Exec, QStringList{test.path});
        EXPECT_EQ(entry->Name, test.entry);
        EXPECT_TRUE(TheAppData().RunFileAtWinStartUp(test.path, false));
        EXPECT_FALSE(QFileInfo::exists(file));
    }
}

TEST(RunAtLogon, RemovingTwiceSucceedsAndLeavesNoEntry) {
    const QString path = QStringLiteral("/opt/Tools/Haldrix.bin");
    const QString file = AutostartFolder() + QStringLiteral("/Haldrix.desktop");
    ASSERT_TRUE(TheAppData().RunFileAtWinStartUp(path, true));
    ASSERT_TRUE(QFileInfo::exists(file));
    // Writing again replaces the entry rather than adding a second.
    ASSERT_TRUE(TheAppData().RunFileAtWinStartUp(path, true));
    EXPECT_EQ(QDir(AutostartFolder()).entryList(QDir::Files), QStringList{"Haldrix.desktop"});
    EXPECT_TRUE(TheAppData().RunFileAtWinStartUp(path, false));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(TheAppData().RunFileAtWinStartUp(path, false));
}

TEST(RunAtLogon, FailuresGiveFalseAndWriteNothing) {
    const QString noName = QStringLiteral("/opt/Tools/.bin");
    // The literal is in two parts because the b would otherwise be read as a further hex digit of
    // \x01.
    const QString unholdable = QStringLiteral("/opt/a\x01"
                                              "b/Haldrix");
    for (const QString& path : {QString(), noName, unholdable})
        EXPECT_FALSE(TheAppData().RunFileAtWinStartUp(path, true)) << qPrintable(path);
    EXPECT_TRUE(QDir(AutostartFolder()).entryList(QDir::Files).isEmpty());
    // A file stands where the folder of entries belongs: nothing can be written there, and
    // there is nothing to remove either.
    ASSERT_TRUE(QDir(AutostartFolder()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(AutostartFolder()).path()));
    QFile blocker(AutostartFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(TheAppData().RunFileAtWinStartUp(QStringLiteral("/opt/Tools/Haldrix"), true));
    EXPECT_TRUE(TheAppData().RunFileAtWinStartUp(QStringLiteral("/opt/Tools/Haldrix"), false));
    // Frees the path again, or a later test could not have its folder there.
    EXPECT_TRUE(blocker.remove());
}

TEST(RunAtLogon, TheProgramItselfIsEnteredByItsOwnPath) {
    ASSERT_TRUE(TheAppData().RunSelfAtWinStartUp(true));
    const QString self = QCoreApplication::applicationFilePath();
    const std::optional<TEntry> entry =
        ReadEntry(AutostartFolder() + '/' + QFileInfo(self).completeBaseName() + ".desktop");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->Exec, QStringList{self});
    EXPECT_TRUE(TheAppData().RunSelfAtWinStartUp(false));
    EXPECT_TRUE(QDir(AutostartFolder()).entryList(QDir::Files).isEmpty());
}

} // namespace
