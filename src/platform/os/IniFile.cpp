#include "platform/os/IniFile.h"
#include "platform/os/Exceptions.h"
#include "platform/os/TextConversions.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>

namespace {

constexpr qsizetype MaxStringLength = 2047;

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

} // namespace

TIniFile::TIniFile(QString fileName) : FFileName(std::move(fileName)) {}

QString TIniFile::ReadString(const QString& section, const QString& ident,
                             const QString& defaultValue) const {
    return Load().Value(section, ident).value_or(defaultValue).left(MaxStringLength);
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    if (!IniDocument::CanStore(section, ident, value))
        throw EIniFileException("Unable to write to " + FFileName);
    Edit([&](IniDocument& document) { document.SetValue(section, ident, value); });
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
    return Load().Value(section, ident).has_value();
}

bool TIniFile::SectionExists(const QString& section) const {
    return Load().HasSection(section);
}

QStringList TIniFile::ReadSection(const QString& section) const {
    return Load().Keys(section);
}

QStringList TIniFile::ReadSections() const {
    return Load().Sections();
}

void TIniFile::EraseSection(const QString& section) {
    Edit([&](IniDocument& document) { document.EraseSection(section); });
}

void TIniFile::DeleteKey(const QString& section, const QString& ident) {
    Edit([&](IniDocument& document) { document.DeleteKey(section, ident); });
}

IniDocument TIniFile::Load() const {
    return IniDocument::Parse(FileBytes(FFileName).value_or(QByteArray()));
}

void TIniFile::Edit(const std::function<void(IniDocument&)>& change) {
    const std::optional<QByteArray> before = FileBytes(FFileName);
    if (!before)
        throw EIniFileException("Unable to write to " + FFileName);
    IniDocument document = IniDocument::Parse(*before);
    change(document);
    const QByteArray after = document.Bytes();
    if (after == *before)
        return;
    // A temporary file beside the target, synced and renamed over it: a crash, a kill or a
    // full disk leaves either the old file or the new one. Unbuffered, because QSaveFile 6.4
    // commits a truncated file when a buffered write fails only as it is flushed.
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(after) != after.size() || !file.commit())
        throw EIniFileException("Unable to write to " + FFileName);
}
