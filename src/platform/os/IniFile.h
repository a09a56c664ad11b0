// SPDX-License-Identifier: GPL-3.0-or-later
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
// Writes can also be gathered (WriteAtOnce) into one replace of the file, so that a kill or a
// failure leaves either all of them or none.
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
    // Nothing is pending outside WriteAtOnce: every write is on disk when it returns.
    void UpdateFile() {}

    // Runs `Work`, keeping the writes that it makes to this file, through this object or any
    // other on this thread, until it ends; then they reach the disk as one atomic replace, also
    // when `Work` ends by an exception. Reads in the meantime see them. Calls nest: the
    // outermost one writes. A failed replace raises EIniFileException, unless `Work` raised,
    // whose exception then passes on.
    void WriteAtOnce(const std::function<void()>& Work);

    // One write, as kept while gathering.
    struct TChange;

private:
    // The gathered state of the file while gathering, else the file as it is now, in `scratch`.
    const IniDocument& Load(IniDocument& scratch) const;
    void Edit(const TChange& change);
    void EndGathering(const QString& key);

    QString FFileName;
};
