// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/IniFile.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Font.h"

#include <QDate>
#include <QDateTime>

// A font as one record: a single style rather than a set, and no character set.
struct FontStruct {
    QString Name;
    qint32 Size = 0;
    TFontStyle Style = fsBold;
    TColor Color = clBlack;
};

// The settings file bound to one section, alive for one save or one load. Typed values have a
// fixed text form: colours by name or "$" and eight hex digits, fonts as several keys.
class TVarnIniFile : public TIniFile {
public:
    // Opens `ForcedPath`, or the application's settings file, and makes sure its folder exists.
    TVarnIniFile(const QString& SectionName, const QString& ForcedPath = {});
    ~TVarnIniFile() override;

    // The whole text of the application's settings file, whatever file this object opened.
    static QString AsString();

    using TIniFile::ValueExists;
    bool ValueExists(const QString& Ident) const;

    QString Read(const QString& Ident, const QString& Default) const;
    QString Read(const QString& Ident, const char* Default) const;
    void Write(const QString& Ident, const QString& Value);
    void Write(const QString& Ident, const char* Value);
    qint32 Read(const QString& Ident, qint32 Default) const;
    void Write(const QString& Ident, qint32 Value);
    bool Read(const QString& Ident, bool Default) const;
    void Write(const QString& Ident, bool Value);
    double Read(const QString& Ident, double Default) const;
    void Write(const QString& Ident, double Value);

    QDate ReadDate_(const QString& Ident, const QDate& Default) const;
    void WriteDate_(const QString& Ident, const QDate& Value);
    // As an OLE Automation date: days since 30 December 1899, the fraction the time of day.
    QDateTime ReadDateEx(const QString& Ident, const QDateTime& Default) const;
    void WriteDateEx(const QString& Ident, const QDateTime& Value);

    // Raises EConvertError for a stored text that is neither a colour name nor an integer.
    TColor ReadColor(const QString& Ident, TColor Default) const;
    void WriteColor(const QString& Ident, TColor Value);

    // False, leaving `Font` untouched, when no font is stored under `Ident`.
    bool Read(const QString& Ident, TFont& Font) const;
    void Write(const QString& Ident, const TFont& Font);
    FontStruct Read(const QString& Ident) const;
    void Write(const QString& Ident, const FontStruct& Font);

    const QString& Section() const { return FSection; }

protected:
    QString FSection;
};

QString ColorToString(TColor Color);
TColor StringToColor(const QString& Text); // raises EConvertError
