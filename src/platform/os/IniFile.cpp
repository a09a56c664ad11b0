// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/IniFile.h"
#include "platform/os/Exceptions.h"
#include "platform/os/FolderLock.h"
#include "platform/os/TextConversions.h"
#include "platform/os/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr qsizetype MaxStringLength = 2047;
constexpr std::chrono::seconds LockPatience{10};

// Empty for a missing file; nothing for a file that is there but cannot be read, which must
// then never be overwritten.
std::optional<QByteArray> FileBytes(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return file.readAll();
    if (QFileInfo::exists(path))
        return std::nullopt;
    return QByteArray();
}

// A settings file that is a link is written where the link points, and the link stays.
QString FinalTarget(const QString& path) {
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

} // namespace

struct TIniFile::TChange {
    enum class TKind { SetValue, EraseSection, DeleteKey };
    TKind Kind;
    QString Section;
    QString Key;
    QString Value;

    void ApplyTo(IniDocument& document) const {
        switch (Kind) {
        case TKind::SetValue:
            document.SetValue(Section, Key, Value);
            break;
        case TKind::EraseSection:
            document.EraseSection(Section);
            break;
        case TKind::DeleteKey:
            document.DeleteKey(Section, Key);
            break;
        }
    }
};

namespace {

using TChange = TIniFile::TChange;

// The writes gathered on one thread, by file, to be made on the file as it is when gathering
// ends; and, once something reads, the file as it was then with the writes made so far.
struct TGathered {
    int Depth = 0;
    std::vector<TChange> Changes;
    std::optional<IniDocument> Document;
};

thread_local std::map<QString, TGathered> GatheredFiles;

// By name, not by what a link points to: looked up at every read and write, this must not ask
// the file system. Writes gathered under two names of one file still lose nothing, as each
// replace reads the file again.
QString GatheringKey(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

TGathered* GatheredFor(const QString& path) {
    if (GatheredFiles.empty())
        return nullptr;
    const auto found = GatheredFiles.find(GatheringKey(path));
    return found == GatheredFiles.end() ? nullptr : &found->second;
}

// A file too damaged to place a key where it reads back is refused, not grown. Only the last
// change of each key counts.
bool ReadsBack(const IniDocument& written, const std::vector<TChange>& changes) {
    QSet<QString> settled;
    QSet<QString> erased;
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        const QString section = change->Section.trimmed().toCaseFolded();
        if (change->Kind == TChange::TKind::EraseSection) {
            erased.insert(section);
            continue;
        }
        const QString key = section + u'\n' + change->Key.trimmed().toCaseFolded();
        if (erased.contains(section) || settled.contains(key))
            continue;
        settled.insert(key);
        if (change->Kind == TChange::TKind::SetValue &&
            written.Value(change->Section, change->Key) != change->Value)
            return false;
    }
    return true;
}

// The changes made again on the file as it is under the lock: a change made by another process
// since the last read must go into this write, not be replaced by it.
void Commit(const QString& fileName, const std::vector<TChange>& changes) {
    const QString target = FinalTarget(fileName);
    const TFolderLock lock(QFileInfo(target).absolutePath(), LockPatience);
    const std::optional<QByteArray> before = FileBytes(target);
    if (!before)
        throw EIniFileException("Unable to write to " + fileName);
    IniDocument document = IniDocument::Parse(*before);
    for (const TChange& change : changes)
        change.ApplyTo(document);
    const QByteArray after = document.Bytes();
    if (after == *before)
        return;
    if (lock.State() == TFolderLock::TState::Failed ||
        !ReadsBack(IniDocument::Parse(after), changes))
        throw EIniFileException("Unable to write to " + fileName);
    if (lock.State() == TFolderLock::TState::Held)
        RemoveWholeFileLeftovers(target);
    if (!ReplaceFileWhole(target, after))
        throw EIniFileException("Unable to write to " + fileName);
}

} // namespace

TIniFile::TIniFile(QString fileName) : FFileName(std::move(fileName)) {}

QString TIniFile::ReadString(const QString& section, const QString& ident,
                             const QString& defaultValue) const {
    IniDocument scratch;
    return Load(scratch).Value(section, ident).value_or(defaultValue).left(MaxStringLength);
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    if (!IniDocument::CanStore(section, ident, value))
        throw EIniFileException("Unable to write to " + FFileName);
    Edit({TChange::TKind::SetValue, section, ident, value});
}

qint32 TIniFile::ReadInteger(const QString& section, const QString& ident,
                             qint32 defaultValue) const {
    return TryStrToInt(ReadString(section, ident, {})).value_or(defaultValue);
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, qint32 value) {
    WriteString(section, ident, QString::number(value));
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const {
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TIniFile::ReadFloat(const QString& section, const QString& ident,
                           double defaultValue) const {
    return TryStrToFloat(ReadString(section, ident, {})).value_or(defaultValue);
}

void TIniFile::WriteFloat(const QString& section, const QString& ident, double value) {
    WriteString(section, ident, FloatToStr(value));
}

QDate TIniFile::ReadDate(const QString& section, const QString& ident,
                         const QDate& defaultValue) const {
    return TryStrToDate(ReadString(section, ident, {})).value_or(defaultValue);
}

void TIniFile::WriteDate(const QString& section, const QString& ident, const QDate& value) {
    WriteString(section, ident, DateToStr(value));
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const {
    IniDocument scratch;
    return Load(scratch).Value(section, ident).has_value();
}

bool TIniFile::SectionExists(const QString& section) const {
    IniDocument scratch;
    return Load(scratch).HasSection(section);
}

QStringList TIniFile::ReadSection(const QString& section) const {
    IniDocument scratch;
    return Load(scratch).Keys(section);
}

QStringList TIniFile::ReadSections() const {
    IniDocument scratch;
    return Load(scratch).Sections();
}

void TIniFile::EraseSection(const QString& section) {
    Edit({TChange::TKind::EraseSection, section, {}, {}});
}

void TIniFile::DeleteKey(const QString& section, const QString& ident) {
    Edit({TChange::TKind::DeleteKey, section, ident, {}});
}

void TIniFile::WriteAtOnce(const std::function<void()>& Work) {
    const QString key = GatheringKey(FFileName);
    const auto found = GatheredFiles.find(key);
    if (found == GatheredFiles.end())
        GatheredFiles.emplace(key, TGathered{1, {}, {}});
    else
        ++found->second.Depth;
    try {
        Work();
    } catch (...) {
        try {
            EndGathering(key);
        } catch (const EIniFileException&) {
        }
        throw;
    }
    EndGathering(key);
}

void TIniFile::EndGathering(const QString& key) {
    const auto found = GatheredFiles.find(key);
    if (--found->second.Depth > 0)
        return;
    const std::vector<TChange> changes = std::move(found->second.Changes);
    GatheredFiles.erase(found);
    if (!changes.empty())
        Commit(FFileName, changes);
}

const IniDocument& TIniFile::Load(IniDocument& scratch) const {
    TGathered* gathered = GatheredFor(FFileName);
    if (gathered == nullptr || !gathered->Document)
        scratch = IniDocument::Parse(FileBytes(FFileName).value_or(QByteArray()));
    if (gathered == nullptr)
        return scratch;
    if (!gathered->Document) {
        for (const TChange& change : gathered->Changes)
            change.ApplyTo(scratch);
        gathered->Document = std::move(scratch);
    }
    return *gathered->Document;
}

void TIniFile::Edit(const TChange& change) {
    if (TGathered* gathered = GatheredFor(FFileName)) {
        if (gathered->Document)
            change.ApplyTo(*gathered->Document);
        gathered->Changes.push_back(change);
        return;
    }
    Commit(FFileName, {change});
}
