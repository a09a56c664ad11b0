// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/TextConversions.h"
#include "platform/os/FormatSettings.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

namespace {

std::optional<quint64> Digits(QStringView digits, int base) {
    // Only bare digits: toULongLong alone would also take a sign or blanks.
    const auto isDigit = [base](QChar c) {
        return (c >= u'0' && c <= u'9') ||
               (base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
    };
    // The empty check is needed because all_of accepts an empty range; it refuses a lone "-" or
    // "$".
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isDigit))
        return std::nullopt;
    bool ok = false;
    const quint64 value = digits.toULongLong(&ok, base);
    // Bare digits can still overflow 64 bits; then ok is false and there is no value.
    return ok ? std::optional(value) : std::nullopt;
}

// A two-digit year would come back in the wrong century, so the stored form widens it.
QString StoredDateFormat() {
    // The lookarounds match exactly two y's: "dd.MM.yy" becomes "dd.MM.yyyy", while "yyyy" stays
    // as it is.
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    return QString(FormatSettings().ShortDateFormat).replace(twoDigitYear, QStringLiteral("yyyy"));
}

} // namespace

std::optional<qint32> TryStrToInt(const QString& text) {
    QStringView rest(text);
    const bool negative = rest.startsWith(u'-');
    if (negative || rest.startsWith(u'+'))
        rest = rest.mid(1);
    int base = 16;
    if (rest.startsWith(u'$'))
        rest = rest.mid(1);
    else if (rest.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        rest = rest.mid(2);
    else if (rest.startsWith(u'x', Qt::CaseInsensitive))
        rest = rest.mid(1);
    else
        base = 10;
    const std::optional<quint64> magnitude = Digits(rest, base);
    // Decimal "-2147483648" passes while "2147483648" is refused; hexadecimal may fill all 32 bits
    // with either sign.
    const quint64 limit = base == 16 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
    if (!magnitude || *magnitude > limit)
        return std::nullopt;
    const auto bits = static_cast<quint32>(*magnitude);
    // Negating as unsigned wraps instead of overflowing: for "-2147483648", 0u - 0x80000000 is
    // again 0x80000000, the smallest qint32.
    return static_cast<qint32>(negative ? 0u - bits : bits);
}

QString FloatToStr(double value) {
    return QString::number(value, 'g', 15).replace(u'.', FormatSettings().DecimalSeparator);
}

std::optional<double> TryStrToFloat(const QString& text) {
    const QString& separator = FormatSettings().DecimalSeparator;
    QString c = text.trimmed();
    if (separator != QLatin1String(".")) {
        // With a comma as separator "1.5" is refused; otherwise the dot would pass as a decimal
        // point after the replacement below.
        if (c.contains(u'.'))
            return std::nullopt;
        c.replace(separator, QLatin1String("."));
    }
    QLocale plain = QLocale::c();
    // Without this option the C locale would take "1,234" as 1234.
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = plain.toDouble(c, &ok);
    return ok ? std::optional(value) : std::nullopt;
}

QString DateToStr(const QDate& date) {
    return QLocale::system().toString(date, StoredDateFormat());
}

std::optional<QDate> TryStrToDate(const QString& text) {
    // Parses with the same widened format that DateToStr writes, so stored dates read back only
    // while both share it.
    const QDate date = QLocale::system().toDate(text.trimmed(), StoredDateFormat());
    return date.isValid() ? std::optional(date) : std::nullopt;
}
