// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Strings.h"

void ReplaceChar(QString& S, QChar Find, QChar Replace) {
    S.replace(Find, Replace);
}

QString ReplaceCharF(const QString& S, QChar Find, QChar Replace) {
    QString copy = S;
    ReplaceChar(copy, Find, Replace);
    return copy;
}

QString ReplaceEnters(const QString& S, const QString& With) {
    QString text = S;
    text.replace(QChar('\n'), With);
    text.replace(QChar('\r'), With);
    return text;
}

QString ReplaceUnicodeChars(const QString& S, QChar With) {
    QString text = S;
    for (QChar& ch : text)
        if (ch.unicode() > 255)
            ch = With;
    return text;
}

QString CopyTo(const QString& S, int From, int To) {
    // Computed in 64 bits because To - From + 1 can overflow an int. From 2 to 4 in "abcdef" gives
    // length 3 and start 1, so "bcd".
    const qint64 length = qint64(To) - From + 1;
    const qint64 start = qMax<qint64>(From, 1) - 1;
    if (length <= 0 || start >= S.size())
        return {};
    return S.mid(start, qMin<qint64>(length, S.size() - start));
}

QString LastChar(const QString& S) {
    return S.right(1);
}

int LastPos(QChar Ch, const QString& S) {
    // Not found is -1 in Qt and so becomes 0.
    return int(S.lastIndexOf(Ch)) + 1;
}
