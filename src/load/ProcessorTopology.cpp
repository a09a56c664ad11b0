// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/ProcessorTopology.h"

#include "platform/os/Exceptions.h"
#include "platform/os/Processors.h"

// Turns core numbers and texts of ones and zeros into core masks by one path: a core number is
// first spelled as such a text, which BinaryText2Integer then reads.
int GetProcessorCount() {
    return Processors::Count();
}

TCoreMask CoreNumber2CoreMask(int CoreNo) {
    Assert(CoreNo >= 1, QStringLiteral("CoreNumber2CoreMask.CoreNo must be higher than 0!"));
    const int count = GetProcessorCount();
    QString text;
    text.reserve(count);
    // With four cores and CoreNo 3 the text is 0100, which sets bit 2; a CoreNo above the count
    // sets none.
    for (int k = count; k >= 1; --k)
        text += k == CoreNo ? QLatin1Char('1') : QLatin1Char('0');
    return BinaryText2Integer(text);
}

TCoreMask BinaryText2Integer(const QString& Text) {
    TCoreMask value;
    const qsizetype length = Text.size();
    for (qsizetype i = 0; i < length; ++i)
        if (Text[i] == QLatin1Char('1'))
            value.SetBit(int(length - 1 - i));
    return value;
}
