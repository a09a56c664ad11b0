// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Files.h"

#include "common/Folders.h"
#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "platform/os/Deletion.h"
#include "platform/os/Exceptions.h"
#include "platform/os/ItemPath.h"
#include "platform/os/Trash.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cstring>

namespace {

// Reads and writes whole text files and deletes items, with two ways of reporting trouble. The
// reading and writing functions throw through RaiseFileError, which adds the file's name and error
// text, while FileExistsMsg and ShellDeleteItem answer false and use message boxes, which the
// latter can suppress. StringFromFileList gets its text from StringFromFile, so both share the
// path check and the choice of encoding.
[[noreturn]] void RaiseFileError(const QString& what, const QFile& file) {
    throw Exception(what + file.fileName() + QStringLiteral("\r\n") + file.errorString());
}

QStringConverter::Encoding EncodingByMark(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringConverter::Utf8;
    if (bytes.startsWith("\xFF\xFE"))
        return QStringConverter::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return QStringConverter::Utf16BE;
    return QStringConverter::Utf8;
}

bool Confirmed(const QString& Path, bool AllowUndo) {
    const QString question =
        AllowUndo ? QStringLiteral("Are you sure you want to move this item to the trash?\r\n")
                  : QStringLiteral("Are you sure you want to permanently delete this item?\r\n");
    return ShowMsgBox(question + Path, QString(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool ItemExists(const QString& Path) {
    const QFileInfo item(ItemPath(Path));
    // exists() follows links, so a link with a missing target would seem absent; the second test
    // lets it be deleted as well.
    return item.exists() || item.isSymLink();
}

void ReportFailure(const QString& What, const QString& Path, const QString& Reason) {
    ShowErrorBox(What + Path + QStringLiteral("\r\n") + Reason);
}

} // namespace

bool FileExistsMsg(const QString& FileName) {
    if (!FileName.isEmpty() && QFileInfo(FileName).isFile())
        return true;
    ShowErrorBox(FileName.isEmpty() ? QStringLiteral("No file specified!")
                                    : QStringLiteral("File does not exist!\r\n") + FileName);
    return false;
}

void StringToFile(const QString& FileName, const QString& Text, bool Overwrite, bool WriteBOM) {
    ForceDirectories(ExtractFolder(FileName, true));
    QFile file(FileName);
    // Fresh means that the content starts at byte 0, the one place where a byte-order mark
    // belongs; appending would put it in the middle of the text.
    const bool fresh = Overwrite || !QFileInfo(FileName).isFile();
    if (!file.open(fresh ? QIODevice::WriteOnly | QIODevice::Truncate
                         : QIODevice::WriteOnly | QIODevice::Append))
        RaiseFileError(QStringLiteral("Cannot open file: "), file);
    QByteArray bytes = Text.toUtf8();
    if (fresh && WriteBOM)
        bytes.prepend("\xEF\xBB\xBF");
    // write() may only fill a buffer, so the flush is needed to bring out an error such as a full
    // disk while it can still be raised.
    if (file.write(bytes) != bytes.size() || !file.flush())
        RaiseFileError(QStringLiteral("Cannot write to file: "), file);
    file.close();
    // Closing can fail too, and close() returns nothing, so the error state is the only sign of
    // it.
    if (file.error() != QFileDevice::NoError)
        RaiseFileError(QStringLiteral("Cannot write to file: "), file);
}

QString StringFromFile(const QString& FileName, TTextEncoding Encoding) {
    CheckPathRule(FileName, TPathUse::OpenFile);
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        RaiseFileError(QStringLiteral("Cannot open file: "), file);
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got and signals no failure itself; without this test a partly
    // read file would pass for the whole.
    if (file.error() != QFileDevice::NoError)
        RaiseFileError(QStringLiteral("Cannot read file: "), file);
    // The decoder skips a leading byte-order mark of its own encoding.
    QStringDecoder decoder(Encoding.value_or(EncodingByMark(bytes)));
    return decoder.decode(bytes);
}

QStringList StringFromFileList(const QString& FileName, TTextEncoding Encoding) {
    const QString text = StringFromFile(FileName, Encoding);
    // CR LF stands first so that the pair matches as one break; with a lone CR tried first,
    // "a\r\nb" would gain an empty line in the middle.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    // "a\nb\n" splits into "a", "b" and "", and the last is dropped. Empty text still gives one
    // empty item, so last() has something to look at and the result is no lines.
    QStringList lines = text.split(lineEnd);
    // A line break ends the line before it; it does not open another.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool ShellDeleteItem(const QString& Path, bool AllowUndo, bool ShowConfirm, bool TotalSilence) {
    if (Path.isEmpty() || !ItemExists(Path))
        return false;
    // TotalSilence wins over ShowConfirm: the item then goes without a question.
    if (ShowConfirm && !TotalSilence && !Confirmed(Path, AllowUndo))
        return false;
    QString reason;
    if (AllowUndo) {
        // An item that no trash can take stays where it is: deleting it instead would make
        // the user's undo a lie.
        if (Trash::MoveToTrash(Path, &reason))
            return true;
        if (!TotalSilence)
            ReportFailure(QStringLiteral("Cannot move to the trash: "), Path, reason);
        return false;
    }
    // Zero means success; another value is an error number that strerror can put into words.
    const int error = DeleteItem(Path);
    if (error != 0 && !TotalSilence)
        ReportFailure(QStringLiteral("Cannot delete: "), Path,
                      QString::fromLocal8Bit(std::strerror(error)));
    return error == 0;
}
