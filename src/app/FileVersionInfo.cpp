// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FileVersionInfo.h"

#include "platform/os/ElfNotes.h"

#include <QByteArrayList>
#include <cstring>
#include <optional>

namespace {

std::optional<QByteArray> ReadVersionNote(const QString& FileName) {
    auto note = ReadElfNote(FileName, QByteArray(VersionNoteOwner), VersionNoteType);
    if (!note || note->size() < qsizetype(sizeof(TVSFixedFileInfo)))
        return std::nullopt;
    quint32 signature;
    std::memcpy(&signature, note->constData(), sizeof signature);
    if (signature != VersionRecordSignature)
        return std::nullopt;
    return note;
}

} // namespace

bool GetFixedFileInfo(const QString& FileName, TVSFixedFileInfo& Info) {
    const auto note = ReadVersionNote(FileName);
    if (!note)
        return false;
    std::memcpy(&Info, note->constData(), sizeof Info);
    return true;
}

QString GetFileVersionString(const QString& FileName, const QString& Name) {
    const auto note = ReadVersionNote(FileName);
    if (!note)
        return {};
    const QByteArrayList texts = note->mid(sizeof(TVSFixedFileInfo)).split('\0');
    // Names and values alternate. "FileVersion\0" "2.5\0" splits into three pieces, and the bound
    // i + 1 leaves out the empty last one.
    for (qsizetype i = 0; i + 1 < texts.size(); i += 2)
        if (QString::fromUtf8(texts[i]) == Name)
            return QString::fromUtf8(texts[i + 1]);
    return {};
}
