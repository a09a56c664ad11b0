// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "log/RichLog.h"

#include <QTextBlock>

// What a log line looks like: its text, colour and weight.
struct LogLine {
    QString Text;
    TColor Color;
    bool Bold;
    friend bool operator==(const LogLine&, const LogLine&) = default;
};

inline TColor ColorOf(const QColor& Color) {
    return TColor(Color.red() | Color.green() << 8 | Color.blue() << 16);
}

inline std::vector<LogLine> LinesOf(const TRichLog& Log) {
    std::vector<LogLine> lines;
    for (int i = 0; i < Log.LineCount(); ++i) {
        const QTextBlock block = Log.document()->findBlockByNumber(i);
        const QTextCharFormat format = block.begin() != block.end()
                                           ? block.begin().fragment().charFormat()
                                           : block.charFormat();
        lines.push_back({Log.Line(i), ColorOf(format.foreground().color()),
                         format.fontWeight() >= QFont::Bold});
    }
    return lines;
}

inline void PrintTo(const LogLine& Line, std::ostream* Out) {
    *Out << '"' << Line.Text.toStdString() << "\" #" << std::hex << Line.Color << std::dec
         << (Line.Bold ? " bold" : "");
}

// A log that starts empty, so that tests see only what they wrote.
class EmptyLog : public TRichLog {
public:
    EmptyLog() : TRichLog(nullptr) { Clear(); }
    using TRichLog::Indent;
};
