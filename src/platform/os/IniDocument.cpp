// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/IniDocument.h"
#include "platform/os/DistinctNames.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Turns the bytes of an INI file into a list of lines and back, keeping each line's own bytes and
// line end, so that lines no edit touches come out as they went in. Parse picks the encoding from
// the byte-order mark, cuts the bytes into lines and has MakeLine classify them. Reading a value
// finds the section's range first, then the key inside it. Edits make their lines with NewLine,
// which encodes the text and sends it through MakeLine too. Ranges and indices are positions in
// FLines and go stale once lines are inserted or erased.
const QByteArray Utf8Bom("\xEF\xBB\xBF");
const QByteArray Utf16LeBom("\xFF\xFE");
const QByteArray Utf16BeBom("\xFE\xFF");

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsQuoted(QStringView text) {
    // At least two characters, or a lone quote mark would count as both the opening and the
    // closing one.
    return text.size() >= 2 && text.front() == text.back() &&
           (text.front() == u'"' || text.front() == u'\'');
}

// Reading trims blanks and drops one pair of enclosing quotes, as the private-profile service
// does; a value that would lose something that way is written inside double quotes.
QString Quote(const QString& value) {
    return value != value.trimmed() || IsQuoted(value) ? u'"' + value + u'"' : value;
}

// One pair goes and no more: stored `"'a'"` gives `'a'`, so the quotes Quote added are dropped and
// the value's own stay.
QString Unquote(const QString& stored) {
    const QString text = stored.trimmed();
    return IsQuoted(text) ? text.mid(1, text.size() - 2) : text;
}

bool HasLineBreak(const QString& text) {
    return text.contains(u'\n') || text.contains(u'\r');
}

} // namespace

IniDocument IniDocument::Parse(const QByteArray& bytes) {
    IniDocument document;
    qsizetype start = 0;
    if (bytes.startsWith(Utf8Bom)) {
        document.FEncoding = Encoding::Utf8Bom;
        start = Utf8Bom.size();
    } else if (bytes.startsWith(Utf16LeBom)) {
        document.FEncoding = Encoding::Utf16Le;
        start = Utf16LeBom.size();
    } else if (bytes.startsWith(Utf16BeBom)) {
        document.FEncoding = Encoding::Utf16Be;
        start = Utf16BeBom.size();
    }

    const bool wide = document.Wide();
    const qsizetype unit = wide ? 2 : 1;
    const auto unitAt = [&](qsizetype i) -> char16_t {
        if (!wide)
            return static_cast<unsigned char>(bytes[i]);
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return document.FEncoding == Encoding::Utf16Le ? char16_t(first | second << 8)
                                                       : char16_t(first << 8 | second);
    };
    // A line ends at the nearest line end of either alignment: a byte lost or added in a wide
    // file then costs only the line it is in, and the lines before it never depend on what
    // follows them.
    const QByteArray lineEnd = !wide                                     ? QByteArray("\n")
                               : document.FEncoding == Encoding::Utf16Le ? QByteArray("\n\0", 2)
                                                                         : QByteArray("\0\n", 2);
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf(lineEnd, start);
        if (end < 0)
            break;
        qsizetype contentEnd = end;
        // The CR joins the line end: `a\r\n` splits into content `a` and end `\r\n`. The test
        // against `start` keeps an empty line from looking back past its own beginning, which at
        // the top of a file would be before the first byte.
        if (contentEnd - unit >= start && unitAt(contentEnd - unit) == u'\r')
            contentEnd -= unit;
        document.FLines.push_back(document.MakeLine(
            bytes.mid(start, contentEnd - start), bytes.mid(contentEnd, end + unit - contentEnd)));
        // The first line end found serves for lines added later, so a file that starts with CRLF
        // gets CRLF.
        if (document.FLineEnd.isEmpty())
            document.FLineEnd = document.FLines.back().End;
        start = end + unit;
    }
    // The last line may lack a line end; its End stays empty until EndLastLine has to fill it.
    if (start < bytes.size())
        document.FLines.push_back(document.MakeLine(bytes.mid(start), {}));
    // NewLine is used here for its encoding alone: in a wide file the line feed takes two bytes.
    if (document.FLineEnd.isEmpty())
        document.FLineEnd = document.NewLine(QStringLiteral("\n")).Content;
    return document;
}

QByteArray IniDocument::Bytes() const {
    QByteArray bytes;
    // Parse keeps the encoding but not the mark itself, so the mark is put back from it.
    switch (FEncoding) {
    case Encoding::Utf8Bom:
        bytes = Utf8Bom;
        break;
    case Encoding::Utf16Le:
        bytes = Utf16LeBom;
        break;
    case Encoding::Utf16Be:
        bytes = Utf16BeBom;
        break;
    case Encoding::Utf8:
        break;
    }
    for (const Line& line : FLines)
        bytes += line.Content + line.End;
    return bytes;
}

// Mirrors how MakeLine reads: a section name ends at the first `]`, a key at the first `=`, and a
// leading `[` or `;` keeps a line from being a key. A value may hold `=`. The key is tested
// trimmed because SetValue writes it so.
bool IniDocument::CanStore(const QString& section, const QString& key, const QString& value) {
    const QString name = key.trimmed();
    return !HasLineBreak(section) && !section.contains(u']') && !HasLineBreak(name) &&
           !name.contains(u'=') && !name.startsWith(u'[') && !name.startsWith(u';') &&
           !HasLineBreak(value);
}

std::optional<QString> IniDocument::Value(const QString& section, const QString& key) const {
    const std::optional<Range> range = FindSection(section);
    const std::optional<qsizetype> index = range ? FindKey(*range, key) : std::nullopt;
    if (!index)
        return std::nullopt;
    const QString& text = FLines[*index].Text;
    // The first `=` divides: `a=b=c` yields `b=c`.
    return Unquote(text.mid(text.indexOf(u'=') + 1));
}

bool IniDocument::HasSection(const QString& section) const {
    return FindSection(section).has_value();
}

QStringList IniDocument::Keys(const QString& section) const {
    QStringList keys;
    if (const std::optional<Range> range = FindSection(section))
        for (qsizetype i = range->Header + 1; i < range->End; ++i)
            if (FLines[i].Type == LineType::Key)
                keys << FLines[i].Name;
    return keys;
}

QStringList IniDocument::Sections() const {
    QStringList sections;
    for (const Line& line : FLines)
        if (line.Type == LineType::Section)
            sections << line.Name;
    return DistinctNames(sections, [](const QString& name) { return name.toCaseFolded(); });
}

void IniDocument::SetValue(const QString& section, const QString& key, const QString& value) {
    const QString keyLine = key.trimmed() + u'=' + Quote(value);
    const std::optional<Range> range = FindSection(section);
    if (!range) {
        if (!FLines.empty())
            EndLastLine(FLines.size() - 1);
        FLines.push_back(NewLine(u'[' + section.trimmed() + u']'));
        FLines.push_back(NewLine(keyLine));
        return;
    }
    if (const std::optional<qsizetype> index = FindKey(*range, key)) {
        Line& line = FLines[*index];
        // The key as it was spelled and spaced stays; only the value changes.
        qsizetype valueStart = line.Text.indexOf(u'=') + 1;
        // `Size = 5` set to 7 becomes `Size = 7`; the blanks kept after `=` do no harm, as Unquote
        // trims them.
        while (valueStart < line.Text.size() && line.Text[valueStart].isSpace())
            ++valueStart;
        const QString kept = line.Text.left(valueStart);
        // Taken before the line is overwritten: NewLine brings the document's usual line end,
        // while this line may have another or, as the last one, none.
        QByteArray end = std::move(line.End);
        line = NewLine(kept + Quote(value));
        line.End = std::move(end);
        return;
    }
    // After the section's last line that is not blank, so blank lines stay between sections.
    qsizetype last = range->End - 1;
    // With the header at 0, a key at 1, a blank at 2 and the next header at 3, `last` goes from 2
    // to 1 and the new key lands at 2. In a section without keys or comments it stops at the
    // header.
    while (last > range->Header && FLines[last].IsBlank())
        --last;
    EndLastLine(last);
    FLines.insert(FLines.begin() + last + 1, NewLine(keyLine));
}

// Takes the section's comments and blank lines along, up to the next header. Of several sections
// with this name the first goes, and the next one then counts.
void IniDocument::EraseSection(const QString& section) {
    if (const std::optional<Range> range = FindSection(section))
        FLines.erase(FLines.begin() + range->Header, FLines.begin() + range->End);
}

void IniDocument::DeleteKey(const QString& section, const QString& key) {
    const std::optional<Range> range = FindSection(section);
    if (const std::optional<qsizetype> index = range ? FindKey(*range, key) : std::nullopt)
        FLines.erase(FLines.begin() + *index);
}

// Content and End are stored before decoding is tried, so an early return leaves a line of type
// Other, without name or text, that Bytes still writes out unchanged.
IniDocument::Line IniDocument::MakeLine(QByteArray content, QByteArray end) const {
    Line line;
    line.Content = std::move(content);
    line.End = std::move(end);
    // Stateless makes a character cut short at the end of the line an error instead of bytes held
    // back for a next call. ConvertInitialBom keeps a U+FEFF that opens a line in its text; the
    // decoder would otherwise drop it, and SetValue, which rebuilds a line from Text, would lose
    // it.
    QStringDecoder decoder(FEncoding == Encoding::Utf16Le   ? QStringConverter::Utf16LE
                           : FEncoding == Encoding::Utf16Be ? QStringConverter::Utf16BE
                                                            : QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless |
                               QStringConverter::Flag::ConvertInitialBom);
    // Half a unit is left where a byte of a wide line was lost or added.
    if (Wide() && line.Content.size() % 2 != 0)
        return line;
    QString text = decoder.decode(line.Content);
    if (decoder.hasError())
        return line;
    line.Text = std::move(text);
    // Views, not copies: every line of every read of the file comes through here.
    const QStringView trimmed = QStringView(line.Text).trimmed();
    // `close` counts in the trimmed view and `equals` in the whole text, so each may cut only the
    // string it was found in.
    const qsizetype close = trimmed.indexOf(u']');
    const qsizetype equals = line.Text.indexOf(u'=');
    // `[ Main ] note` is the section `Main`; what follows the `]` is ignored. A line that opens
    // with `[` but has no `]` is Other, even with an `=` in it.
    if (trimmed.startsWith(u'[') && close > 0) {
        line.Type = LineType::Section;
        line.Name = trimmed.mid(1, close - 1).trimmed().toString();
    } else if (!trimmed.startsWith(u'[') && !trimmed.startsWith(u';') && equals >= 0) {
        line.Type = LineType::Key;
        line.Name = QStringView(line.Text).left(equals).trimmed().toString();
    }
    return line;
}

IniDocument::Line IniDocument::NewLine(const QString& text) const {
    QStringEncoder encoder(FEncoding == Encoding::Utf16Le   ? QStringConverter::Utf16LE
                           : FEncoding == Encoding::Utf16Be ? QStringConverter::Utf16BE
                                                            : QStringConverter::Utf8);
    return MakeLine(encoder.encode(text), FLineEnd);
}

// The range runs from the header to one past the section's last line: with headers at 0 and 4, the
// first is {0, 4}. A header that does not decode is no Section line, so the lines below it count
// towards the section before.
std::optional<IniDocument::Range> IniDocument::FindSection(const QString& section) const {
    const QString name = section.trimmed();
    for (qsizetype i = 0; i < qsizetype(FLines.size()); ++i) {
        if (FLines[i].Type != LineType::Section || !SameName(FLines[i].Name, name))
            continue;
        qsizetype end = i + 1;
        while (end < qsizetype(FLines.size()) && FLines[end].Type != LineType::Section)
            ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<qsizetype> IniDocument::FindKey(const Range& range, const QString& key) const {
    const QString name = key.trimmed();
    for (qsizetype i = range.Header + 1; i < range.End; ++i)
        if (FLines[i].Type == LineType::Key && SameName(FLines[i].Name, name))
            return i;
    return std::nullopt;
}

// Call this before placing anything after the line: without a line end between them, the two would
// read back as one.
void IniDocument::EndLastLine(qsizetype index) {
    if (FLines[index].End.isEmpty())
        FLines[index].End = FLineEnd;
}
