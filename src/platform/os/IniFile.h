#pragma once

#include "platform/os/IniDocument.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

// An INI file with the private-profile semantics: names compare without regard to case, a
// missing file, section or key reads the default, and every write reaches the file at once,
// atomically, so that two objects on the same file always see each other's writes. Writers in
// other processes take turns (TFolderLock), so none of them loses another's keys.
// A failed write raises EIniFileException and leaves the file as it was.
class TIniFile {
public:
    explicit TIniFile(QString fileName);
    virtual ~TIniFile() = default;

    const QString& FileName() const { return FFileName; }

    // At most 2047 characters of the stored text come back.
    QString ReadString(const QString& section, const QString& ident,
                       const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    qint32 ReadInteger(const QString& section, const QString& ident, qint32 defaultValue) const;
    void WriteInteger(const QString& section, const QString& ident, qint32 value);
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;
    void WriteBool(const QString& section, const QString& ident, bool value);
    double ReadFloat(const QString& section, const QString& ident, double defaultValue) const;
    void WriteFloat(const QString& section, const QString& ident, double value);
    QDate ReadDate(const QString& section, const QString& ident, const QDate& defaultValue) const;
    void WriteDate(const QString& section, const QString& ident, const QDate& value);

    bool ValueExists(const QString& section, const QString& ident) const;
    bool SectionExists(const QString& section) const;
    QStringList ReadSection(const QString& section) const;
    QStringList ReadSections() const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);
    // Nothing is ever pending: every write is on disk when it returns.
    void UpdateFile() {}

private:
    IniDocument Load() const;
    // Refused when `readsBack`, if given, finds the change missing from the file as written.
    void Edit(const std::function<void(IniDocument&)>& change,
              const std::function<bool(const IniDocument&)>& readsBack);

    QString FFileName;
};
