// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Paths.h"

#include "platform/os/Exceptions.h"

#include <QDir>
#include <QFile>
#include <climits>

namespace {

const QString ExtendedPrefix = QStringLiteral("\\\\?\\");
const QString ExtendedUncPrefix = QStringLiteral("\\\\?\\UNC\\");
const QString NetworkPrefix = QStringLiteral("\\\\");

bool IsWindows(TPathFlavour Flavour) {
    return Flavour == TPathFlavour::Windows;
}

bool IsDriveLetter(QChar ch) {
    return (ch >= QChar('A') && ch <= QChar('Z')) || (ch >= QChar('a') && ch <= QChar('z'));
}

// A drive designator at the 1-based position `pos`.
bool DriveAt(const QString& path, int pos) {
    return pos + 1 <= path.size() && IsDriveLetter(path[pos - 1]) && path[pos] == QChar(':');
}

bool IsBlank(const QString& path) {
    return path.trimmed().isEmpty();
}

bool HoldsCharNotAllowedInPath(const QString& path, TPathFlavour flavour) {
    for (const QChar ch : path) {
        if (ch.unicode() == 0)
            return true;
        if (IsWindows(flavour) && (ch.unicode() < 32 || ch == QChar('"') || ch == QChar('<') ||
                                   ch == QChar('>') || ch == QChar('|')))
            return true;
    }
    return false;
}

// A network path keeps its folder only when a delimiter follows the share name.
bool DelimiterFollowsShareName(const QString& path) {
    // The search starts behind the two leading backslashes: \\srv\share\a.txt has a folder,
    // \\srv\share has none.
    const qsizetype serverEnd = path.indexOf(QChar('\\'), NetworkPrefix.size());
    return serverEnd >= 0 && path.indexOf(QChar('\\'), serverEnd + 1) >= 0;
}

// PathCharsValid refuses the question mark, so no extended-length prefix gets here.
QString WindowsFolderPart(const QString& path) {
    const bool drive = DriveAt(path, 1);
    const int delimiter = int(path.lastIndexOf(QChar('\\'))) + 1;
    // Without a backslash only a drive can be left: C:a.txt gives C:, while C: alone gives
    // nothing.
    if (delimiter == 0)
        return drive && path.size() > 2 ? path.left(2) : QString();
    if (path.startsWith(NetworkPrefix))
        return DelimiterFollowsShareName(path) ? path.left(delimiter - 1) : QString();
    if (drive && delimiter == 3)
        return path.size() == delimiter ? QString() : path.left(delimiter);
    if (delimiter == 1)
        return path.size() == 1 ? QString() : path.left(1);
    return path.left(delimiter - 1);
}

QString PosixFolderPart(const QString& path) {
    // The last delimiter decides: /usr/lib gives /usr, but /usr/lib/ gives /usr/lib. /a.txt gives
    // the root, and the root itself gives nothing.
    const int delimiter = int(path.lastIndexOf(QChar('/'))) + 1;
    if (delimiter == 0)
        return {};
    if (delimiter == 1)
        return path.size() == 1 ? QString() : path.left(1);
    return path.left(delimiter - 1);
}

} // namespace

QString TrimBlanks(const QString& path) {
    qsizetype first = 0;
    qsizetype last = path.size();
    // Anything up to code 32 goes, tabs included; a text of nothing else ends with first equal to
    // last and gives an empty one.
    while (first < last && path[first].unicode() <= ' ')
        ++first;
    while (last > first && path[last - 1].unicode() <= ' ')
        --last;
    return path.mid(first, last - first);
}

bool PathTooLong(const QString& path, TPathUse use, TPathFlavour flavour) {
    // PATH_MAX counts bytes and includes the closing null, so the encoded name is measured and
    // must stay below it.
    if (!IsWindows(flavour))
        return QFile::encodeName(path).size() >= PATH_MAX;
    if (PosAfterExtendedPrefix(path, flavour) > 1)
        return false;
    // The limits themselves are refused: 259 characters pass for a file, 247 for a new folder.
    return path.size() >= (use == TPathUse::CreateFolder ? 248 : 260);
}

QChar PathDelimiter(TPathFlavour Flavour) {
    return IsWindows(Flavour) ? QChar('\\') : QChar('/');
}

QString Trail(const QString& Path, TPathFlavour Flavour) {
    // An empty path must not turn into the root folder.
    if (Path.isEmpty() || Path.endsWith(PathDelimiter(Flavour)))
        return Path;
    return Path + PathDelimiter(Flavour);
}

QString ExtractFolder(const QString& Path, bool AllowInvalid, TPathFlavour Flavour) {
    // Comes before CheckPathRule so that AllowInvalid can turn an empty or refused text into an
    // empty result; a blank POSIX path or an overlong one still raises.
    if (!PathCharsValid(Path, Flavour)) {
        if (AllowInvalid)
            return {};
        throw Exception(QStringLiteral("The path is invalid!\r\n") + Path);
    }
    CheckPathRule(Path, TPathUse::Name, Flavour);
    // Blanks around a POSIX path belong to its names, so only Windows paths are trimmed.
    const QString folder =
        IsWindows(Flavour) ? WindowsFolderPart(TrimBlanks(Path)) : PosixFolderPart(Path);
    return Trail(folder, Flavour);
}

QString ExtractOnlyName(const QString& Path, TPathFlavour Flavour) {
    // A missing delimiter gives -1 + 1 = 0, the whole text. In Windows paths a colon also ends the
    // folder, so C:a.txt gives a.
    const qsizetype nameStart =
        IsWindows(Flavour) ? qMax(Path.lastIndexOf(QChar('\\')), Path.lastIndexOf(QChar(':'))) + 1
                           : Path.lastIndexOf(QChar('/')) + 1;
    const QString name = Path.mid(nameStart);
    // Only the last full stop counts: a.tar.gz gives a.tar, and .profile gives an empty name.
    const qsizetype dot = name.lastIndexOf(QChar('.'));
    return dot < 0 ? name : name.left(dot);
}

bool PathCharsValid(const QString& Path, TPathFlavour Flavour) {
    if (Path.isEmpty())
        return false;
    const QString refused = IsWindows(Flavour) ? QStringLiteral("\"*/<>?|") : QString(QChar(0));
    for (const QChar ch : Path)
        if (refused.contains(ch))
            return false;
    return true;
}

int PosAfterExtendedPrefix(const QString& Path, TPathFlavour Flavour) {
    if (!IsWindows(Flavour))
        return 1;
    // The longer prefix is tested first because it begins with the shorter one.
    if (Path.startsWith(ExtendedUncPrefix))
        return int(ExtendedUncPrefix.size()) + 1;
    if (Path.startsWith(ExtendedPrefix))
        return int(ExtendedPrefix.size()) + 1;
    return 1;
}

bool PathFormatSupported(const QString& Path, TPathFlavour Flavour) {
    if (!IsWindows(Flavour) || IsBlank(Path))
        return true;
    // The colon right after the drive letter is skipped: C:\a passes, C:\a:b does not.
    int start = PosAfterExtendedPrefix(Path, Flavour);
    if (DriveAt(Path, start))
        start += 2;
    return Path.indexOf(QChar(':'), start - 1) < 0;
}

QString ExpandHomeFolder(const QString& Path) {
    if (Path != QStringLiteral("~") && !Path.startsWith(QStringLiteral("~/")))
        return Path;
    const QString home = QDir::homePath();
    // A home of / already brings the delimiter: ~/a must give /a, not //a.
    return home.endsWith(QChar('/')) ? home + Path.mid(2) : home + Path.mid(1);
}

bool HasRoot(const QString& Path) {
    return Path.startsWith(QChar('/'));
}

void CheckPathRule(const QString& Path, TPathUse Use, TPathFlavour Flavour) {
    if (PathTooLong(Path, Use, Flavour))
        throw Exception(QStringLiteral("The path is too long!\r\n") + Path);
    if (IsBlank(Path))
        throw Exception(QStringLiteral("The path is empty or blank!"));
    if (HoldsCharNotAllowedInPath(Path, Flavour))
        throw Exception(QStringLiteral("The path holds a character that is not allowed!\r\n") +
                        Path);
    if (Use != TPathUse::Name && !PathFormatSupported(Path, Flavour))
        throw Exception(QStringLiteral("The path format is not supported!\r\n") + Path);
}
