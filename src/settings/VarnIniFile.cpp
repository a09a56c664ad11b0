// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/VarnIniFile.h"

#include "app/AppData.h"
#include "common/Files.h"
#include "common/Folders.h"
#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "platform/os/Exceptions.h"
#include "platform/os/TextConversions.h"

#include <QFileInfo>
#include <cmath>

namespace {

// AppData must exist before a settings file is opened without a forced path, and before AsString
// is called.
QString ApplicationIniFile() {
    Assert(AppData != nullptr, QStringLiteral("The application object does not exist!"));
    return AppData->IniFile();
}

const QDate OleBaseDate(1899, 12, 30);
// 24 * 60 * 60 * 1000.
constexpr double MillisecondsPerDay = 86400000.0;

} // namespace

// A colour without a name is padded to eight digits: 0xABCDEF becomes "$00ABCDEF".
QString ColorToString(TColor Color) {
    const QString ident = ColorToIdent(Color);
    return ident.isEmpty() ? QStringLiteral("$%1").arg(Color, 8, 16, QLatin1Char('0')).toUpper()
                           : ident;
}

// Names are tried first, then the whole text as an integer; there is no fallback colour, so
// callers must expect the exception.
TColor StringToColor(const QString& Text) {
    if (const std::optional<TColor> named = IdentToColor(Text))
        return *named;
    if (const std::optional<qint32> number = TryStrToInt(Text))
        return TColor(*number);
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Text));
}

// A folder that cannot be made is not reported here: the first write then fails.
TVarnIniFile::TVarnIniFile(const QString& SectionName, const QString& ForcedPath)
    : TIniFile(ForcedPath.isEmpty() ? ApplicationIniFile() : ForcedPath), FSection(SectionName) {
    try {
        // Any failure is shown in a box and goes no further, so the object is constructed all the
        // same.
        ForceDirectories(ExtractFolder(FileName(), true));
    } catch (...) {
        ShowErrorDetailBox(QStringLiteral("Cannot create folder: ") + FileName(),
                           QStringLiteral("TVarnIniFile.Create"));
    }
}

TVarnIniFile::~TVarnIniFile() {
    // Callers that write need not call UpdateFile themselves; it runs when the object goes out of
    // scope.
    UpdateFile();
}

QString TVarnIniFile::AsString() {
    const QString path = ApplicationIniFile();
    // A missing file, or a folder of that name, raises an exception and does not pass for an empty
    // text.
    if (!QFileInfo(path).isFile())
        throw Exception(QStringLiteral("The specified file was not found"));
    return StringFromFile(path);
}

bool TVarnIniFile::ValueExists(const QString& Ident) const {
    return ValueExists(FSection, Ident);
}

QString TVarnIniFile::Read(const QString& Ident, const QString& Default) const {
    return ReadString(FSection, Ident, Default);
}

// Without this overload a string literal as default would pick the bool one: pointer to bool is a
// built-in conversion and wins over the conversion to QString.
QString TVarnIniFile::Read(const QString& Ident, const char* Default) const {
    return Read(Ident, QString::fromUtf8(Default));
}

void TVarnIniFile::Write(const QString& Ident, const QString& Value) {
    WriteString(FSection, Ident, Value);
}

// Needed for the same reason as the Read overload for literals: "abc" would otherwise be written
// as a bool.
void TVarnIniFile::Write(const QString& Ident, const char* Value) {
    Write(Ident, QString::fromUtf8(Value));
}

qint32 TVarnIniFile::Read(const QString& Ident, qint32 Default) const {
    return ReadInteger(FSection, Ident, Default);
}

void TVarnIniFile::Write(const QString& Ident, qint32 Value) {
    WriteInteger(FSection, Ident, Value);
}

bool TVarnIniFile::Read(const QString& Ident, bool Default) const {
    return ReadBool(FSection, Ident, Default);
}

void TVarnIniFile::Write(const QString& Ident, bool Value) {
    WriteBool(FSection, Ident, Value);
}

double TVarnIniFile::Read(const QString& Ident, double Default) const {
    return ReadFloat(FSection, Ident, Default);
}

void TVarnIniFile::Write(const QString& Ident, double Value) {
    WriteFloat(FSection, Ident, Value);
}

QDate TVarnIniFile::ReadDate_(const QString& Ident, const QDate& Default) const {
    return ReadDate(FSection, Ident, Default);
}

void TVarnIniFile::WriteDate_(const QString& Ident, const QDate& Value) {
    WriteDate(FSection, Ident, Value);
}

QDateTime TVarnIniFile::ReadDateEx(const QString& Ident, const QDateTime& Default) const {
    // NaN as the default marks a missing key, since no real date is stored as NaN.
    const double stored = ReadFloat(FSection, Ident, std::nan(""));
    if (std::isnan(stored) || std::abs(stored) > 3.0e6)
        return Default;
    // The sign belongs to the days alone: 2.25 is 1 January 1900 at 06:00, and -1.25 is 29
    // December 1899, also at 06:00.
    const double days = std::trunc(stored);
    const double fraction = std::abs(stored - days);
    // A fraction just below 1 can round up to 86400000, which is no valid time of day; the
    // remainder makes it 0.
    return QDateTime(
        OleBaseDate.addDays(qint64(days)),
        QTime::fromMSecsSinceStartOfDay(int(std::lround(fraction * MillisecondsPerDay)) %
                                        int(MillisecondsPerDay)));
}

// Before the base date the whole days count back while the fraction still counts forward.
void TVarnIniFile::WriteDateEx(const QString& Ident, const QDateTime& Value) {
    const double days = double(OleBaseDate.daysTo(Value.date()));
    const double fraction = Value.time().msecsSinceStartOfDay() / MillisecondsPerDay;
    // 29 December 1899 at 06:00 is day -1 with fraction 0.25 and must be stored as -1.25. Adding
    // the fraction would give -0.75, which ReadDateEx takes for 18:00 on the 30th.
    WriteFloat(FSection, Ident, days >= 0 ? days + fraction : days - fraction);
}

// The default goes through its text form as well, so a missing key takes the same path as a stored
// colour.
TColor TVarnIniFile::ReadColor(const QString& Ident, TColor Default) const {
    return StringToColor(ReadString(FSection, Ident, ColorToString(Default)));
}

void TVarnIniFile::WriteColor(const QString& Ident, TColor Value) {
    WriteString(FSection, Ident, ColorToString(Value));
}

bool TVarnIniFile::Read(const QString& Ident, TFont& Font) const {
    // The Name key decides whether a font is there; other keys that are missing get the defaults
    // below. For the Ident "Log" the keys are LogName, LogCharSet, LogColor, LogSize and LogStyle.
    if (!ValueExists(Ident + QLatin1String("Name")))
        return false;
    Font.SetName(Read(Ident + QLatin1String("Name"), "Arial"));
    Font.SetCharSet(Read(Ident + QLatin1String("CharSet"), 0));
    Font.SetColor(TColor(Read(Ident + QLatin1String("Color"), 0)));
    Font.SetSize(Read(Ident + QLatin1String("Size"), 8));
    // Only the low eight bits of the stored number reach the style set: 0x105 gives 0x05.
    Font.SetStyle(TFontStyles(Read(Ident + QLatin1String("Style"), 0) & 0xFF));
    return true;
}

// The empty key itself tells later readers that a font is stored here.
void TVarnIniFile::Write(const QString& Ident, const TFont& Font) {
    Write(Ident, QString());
    Write(Ident + QLatin1String("Name"), Font.Name());
    Write(Ident + QLatin1String("CharSet"), Font.CharSet());
    // Stored as a plain integer, which is how Read takes it back, and not in the text form of
    // WriteColor.
    Write(Ident + QLatin1String("Color"), qint32(Font.Color()));
    Write(Ident + QLatin1String("Size"), Font.Size());
    Write(Ident + QLatin1String("Style"), qint32(Font.Style()));
}

// With no Name key the record comes back with its initial values, so an empty Name tells the
// caller that nothing was stored.
FontStruct TVarnIniFile::Read(const QString& Ident) const {
    FontStruct font;
    if (!ValueExists(Ident + QLatin1String("Name")))
        return font;
    font.Name = Read(Ident + QLatin1String("Name"), "Arial");
    font.Color = TColor(Read(Ident + QLatin1String("Color"), 0));
    font.Size = Read(Ident + QLatin1String("Size"), 8);
    const qint32 style = Read(Ident + QLatin1String("Style"), 0);
    // A number outside the enumeration becomes fsBold. The TFont overloads keep a set of styles
    // under this same key, so read a font with the type it was written with.
    font.Style = style >= fsBold && style <= fsStrikeOut ? TFontStyle(style) : fsBold;
    return font;
}

// No CharSet key is written; one left by the TFont overload under the same Ident stays as it is.
void TVarnIniFile::Write(const QString& Ident, const FontStruct& Font) {
    Write(Ident, QString());
    Write(Ident + QLatin1String("Name"), Font.Name);
    Write(Ident + QLatin1String("Color"), qint32(Font.Color));
    Write(Ident + QLatin1String("Size"), Font.Size);
    Write(Ident + QLatin1String("Style"), qint32(Font.Style));
}
