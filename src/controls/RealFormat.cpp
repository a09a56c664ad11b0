// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/RealFormat.h"

#include "platform/os/Exceptions.h"
#include "platform/os/FormatSettings.h"

#include <cmath>

namespace {

constexpr int SignificantDigits = 16;

// `Value` in fixed notation with `Decimals` decimals and a full stop, told to 16 significant
// digits: beyond them a double holds only noise, which would show as odd trailing digits.
QString FixedText(double Value, int Decimals) {
    if (Value == 0 || !std::isfinite(Value))
        return QString::number(Value, 'f', Decimals);
    const int integerDigits = int(std::floor(std::log10(std::fabs(Value)))) + 1;
    if (integerDigits + Decimals <= SignificantDigits)
        return QString::number(Value, 'f', Decimals);
    // All 16 digits fit into the places shown: spell them out and pad with zeros.
    const QString scientific = QString::number(std::fabs(Value), 'e', SignificantDigits - 1);
    const QString digits = scientific.left(1) + scientific.mid(2, SignificantDigits - 1);
    const int exponent = scientific.mid(scientific.indexOf(u'e') + 1).toInt();
    QString text;
    if (exponent >= 0) {
        text = digits.leftJustified(exponent + 1, u'0');
        text = text.left(exponent + 1) + u'.' + text.mid(exponent + 1);
    } else {
        text = QStringLiteral("0.") + QString(-exponent - 1, u'0') + digits;
    }
    const qsizetype point = text.indexOf(u'.');
    text = (text + QString(Decimals, u'0')).left(point + 1 + Decimals);
    return Value < 0 ? u'-' + text : text;
}

} // namespace

QString FormatRealValue(double Value, quint8 Decimals) {
    Assert(!std::isnan(Value), QStringLiteral("Float is NAN!"));
    QString text;
    if (Decimals == 0) {
        text = QString::number(std::nearbyint(Value), 'f', 0);
    } else {
        const QString& separator = FormatSettings().DecimalSeparator;
        Assert(!separator.isEmpty(), QStringLiteral("Decimal separator not found!"));
        text = FixedText(Value, Decimals);
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
        text.replace(u'.', separator);
    }
    // A value that rounds to zero shows no sign.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}
