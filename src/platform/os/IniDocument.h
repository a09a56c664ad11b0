// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The text of an INI file as its lines, so that an edit touches only the lines it means to.
// Section and key names compare without regard to case; the first of equal names counts.
// A line that does not decode in the file's encoding is kept byte for byte and otherwise ignored,
// so a damaged file still yields what it can and loses nothing when written back; in a wide file
// a byte lost or added costs the one line it is in.
class IniDocument {
public:
    // Encoding by byte-order mark (UTF-8, UTF-16 LE or BE), else UTF-8; CRLF or LF line ends.
    static IniDocument Parse(const QByteArray& bytes);
    // The file again in its own encoding, byte-order mark and line ends.
    QByteArray Bytes() const;

    // Whether the file format can hold this section, key and value so that they read back.
    static bool CanStore(const QString& section, const QString& key, const QString& value);

    std::optional<QString> Value(const QString& section, const QString& key) const;
    bool HasSection(const QString& section) const;
    QStringList Keys(const QString& section) const;
    QStringList Sections() const;

    // Replaces an existing value in place; a new key goes to the end of its section, a new
    // section to the end of the file.
    void SetValue(const QString& section, const QString& key, const QString& value);
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

private:
    enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };
    enum class LineType { Section, Key, Other };
    struct Line {
        QByteArray Content; // encoded, without its line end
        QByteArray End;
        LineType Type = LineType::Other;
        QString Name;
        QString Text; // empty when the content does not decode

        bool IsBlank() const {
            return Type == LineType::Other &&
                   (Content.isEmpty() || (!Text.isEmpty() && Text.trimmed().isEmpty()));
        }
    };
    struct Range {
        qsizetype Header;
        qsizetype End;
    };

    bool Wide() const { return FEncoding == Encoding::Utf16Le || FEncoding == Encoding::Utf16Be; }
    Line MakeLine(QByteArray content, QByteArray end) const;
    Line NewLine(const QString& text) const;
    std::optional<Range> FindSection(const QString& section) const;
    std::optional<qsizetype> FindKey(const Range& range, const QString& key) const;
    void EndLastLine(qsizetype index);

    Encoding FEncoding = Encoding::Utf8;
    QByteArray FLineEnd;
    std::vector<Line> FLines;
};
