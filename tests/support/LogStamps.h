// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// The log window's text with the time taken off the front of each line, for tests that compare
// what was said. A line that does not start with its "hh:mm:ss  " fails the test; an empty row,
// which is written without stamps, is left as it is.
inline QString Unstamped(const QString& Text) {
    static const QRegularExpression stamped(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d  (.*)$"));
    QStringList lines = Text.split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool last = i == lines.size() - 1;
        if (lines[i] == QStringLiteral(" ") || (last && lines[i].isEmpty()))
            continue;
        const QRegularExpressionMatch match = stamped.match(lines[i]);
        if (match.hasMatch())
            lines[i] = match.captured(1);
        else
            ADD_FAILURE() << "a log line without its time: \"" << lines[i].toStdString() << '"';
    }
    return lines.join(QStringLiteral("\r\n"));
}
