// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/RichLog.h"

#include "common/Files.h"
#include "common/Strings.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Events.h"

#include <QDateTime>
#include <QFileInfo>
#include <utility>

namespace {

// Writes coloured lines into a rich edit. The level methods go through AddLevelMsg, which drops
// empty texts and those below the verbosity, to AddColorMsg, which splits the text, stamps and
// indents each line and appends it. AddBold, AddEmptyRow, AddDateStamp and AddMsg without a level
// skip the filter. Warnings and errors raise their event after the writing. The table below is
// indexed by the ordinal of TLogVerb, so its entries must keep the order of the levels.
constexpr TColor LevelColors[] = {
    clGray,     // verbose
    clGray,     // hints
    clBlack,    // info
    0x005E005E, // important: dark purple
    0x000058DF, // warnings: orange
    clRed,      // errors
};

QString ShortDate() {
    return QDate::currentDate().toString(FormatSettings().ShortDateFormat);
}

// Local time to the second, on a 24-hour clock: every line's stamp has the same width, and a
// log read next to a journal or a terminal matches their clocks.
QString LongTime() {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

// Switches the stamps off for one row and gives them back afterwards, also on failure.
class StampsOff {
public:
    // std::exchange returns the old flag while it stores false, so both flags are saved and
    // cleared in one go.
    StampsOff(bool& Date, bool& Time)
        : FDate(Date), FTime(Time), FOldDate(std::exchange(Date, false)),
          FOldTime(std::exchange(Time, false)) {}
    ~StampsOff() {
        FDate = FOldDate;
        FTime = FOldTime;
    }
    // A copy would write the saved flags back a second time, at the end of its own life.
    StampsOff(const StampsOff&) = delete;
    StampsOff& operator=(const StampsOff&) = delete;

private:
    bool& FDate;
    bool& FTime;
    bool FOldDate;
    bool FOldTime;
};

} // namespace

// Each break closes the piece that began at `start`. "a\r\nb\n" gives "a" and "b", "\n\n" gives
// two empty lines, and an empty text gives none.
QStringList SplitLogLines(const QString& Text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c != QChar('\r') && c != QChar('\n'))
            continue;
        lines << ReplaceCharF(Text.mid(start, i - start), QChar(0), QChar(' '));
        // Steps over the LF of a CR LF, which would otherwise close an empty line of its own.
        if (c == QChar('\r') && i + 1 < Text.size() && Text[i + 1] == QChar('\n'))
            ++i;
        start = i + 1;
    }
    // Text after the last break is a line too. When the text ends in a break, `start` equals its
    // size and nothing is added.
    if (start < Text.size())
        lines << ReplaceCharF(Text.mid(start), QChar(0), QChar(' '));
    return lines;
}

TRichLog::TRichLog(TComponent* AOwner, QWidget* Parent) : TRichEdit(AOwner, Parent) {
    SetText(QStringLiteral("Log"));
    SetScrollBars(true, true);
    SetMaxLength(2147483632);
    SetWordWrap(false);
}

// The stamps are put in front one after the other, so the finished line reads indent, date, time,
// text. A text that splits into no lines writes nothing.
void TRichLog::AddColorMsg(const QString& Mesaj, TColor Color) {
    // Bold comes from the selection's style, which AddBold sets around its call. It is read before
    // the first line and set again after the last.
    const bool bold = SelBold();
    for (QString line : SplitLogLines(Mesaj)) {
        if (InsertTime)
            line = LongTime() + QStringLiteral("  ") + line;
        if (InsertDate)
            line = ShortDate() + QChar(' ') + line;
        line = QString(Indent, QChar(' ')) + line;
        AppendLine(line, Color, bold);
    }
    SetSelBold(bold);
    // Posted once for the whole message, not for each line.
    if (AutoScroll)
        PostScrollToBottom();
}

// At verbosity lvInfos (2) a hint (1) is dropped and a warning (4) is written. Level indexes the
// colour table unchecked, so it must be one of the six levels.
void TRichLog::AddLevelMsg(const QString& Mesaj, TLogVerb Level) {
    if (!Mesaj.isEmpty() && VerbosityShows(FVerbosity, Level))
        AddColorMsg(Mesaj, LevelColors[Level]);
}

void TRichLog::AddVerb(const QString& Mesaj) {
    AddLevelMsg(Mesaj, lvVerbose);
}

void TRichLog::AddHint(const QString& Mesaj) {
    AddLevelMsg(Mesaj, lvHints);
}

void TRichLog::AddInfo(const QString& Mesaj) {
    AddLevelMsg(Mesaj, lvInfos);
}

void TRichLog::AddImpo(const QString& Mesaj) {
    AddLevelMsg(Mesaj, lvImportant);
}

void TRichLog::AddWarn(const QString& Mesaj) {
    AddLevelMsg(Mesaj, lvWarnings);
    RaiseEvent(OnWarn, this);
    EventBoundary::RethrowPending();
}

// The line is written before the event, so a handler that opens the window finds the message
// already there. An exception left pending by the handler is passed on to the caller last.
void TRichLog::AddError(const QString& Mesaj) {
    AddLevelMsg(Mesaj, lvErrors);
    RaiseEvent(OnError, this);
    EventBoundary::RethrowPending();
}

void TRichLog::AddMsg(const QString& Mesaj) {
    AddColorMsg(Mesaj, clBlack);
}

// Goes through the named methods and not straight to AddLevelMsg, so that warnings and errors
// raise their events. A value that is no level matches no case and writes nothing.
void TRichLog::AddMsg(const QString& Mesaj, TLogVerb MsgType) {
    switch (MsgType) {
    case lvVerbose:
        AddVerb(Mesaj);
        break;
    case lvHints:
        AddHint(Mesaj);
        break;
    case lvInfos:
        AddInfo(Mesaj);
        break;
    case lvImportant:
        AddImpo(Mesaj);
        break;
    case lvWarnings:
        AddWarn(Mesaj);
        break;
    case lvErrors:
        AddError(Mesaj);
        break;
    }
}

// AddColorMsg takes its boldness from the selection and leaves it as it found it, so bold has to
// be switched off again here.
void TRichLog::AddBold(const QString& Mesaj) {
    SetSelBold(true);
    AddColorMsg(Mesaj, clBlack);
    SetSelBold(false);
}

void TRichLog::AddInteger(int i) {
    AddInfo(QString::number(i));
}

void TRichLog::AddMsgInt(const QString& Mesaj, int i) {
    AddInfo(Mesaj + QString::number(i));
}

void TRichLog::AddEmptyRow() {
    StampsOff off(InsertDate, InsertTime);
    // A space, because an empty text splits into no lines and would write no row.
    AddMsg(QStringLiteral(" "));
}

void TRichLog::AddDateStamp() {
    StampsOff off(InsertDate, InsertTime);
    AddColorMsg(ShortDate(), clBlack);
}

// Empty lines of the file are not written, as AddLevelMsg drops empty texts. With lvWarnings or
// lvErrors each line, even an empty one, raises the event.
void TRichLog::AddFromFile(const QString& FileName, TLogVerb MsgType) {
    for (const QString& line : SplitLogLines(StringFromFile(FileName)))
        AddMsg(line, MsgType);
}

void TRichLog::AppendToFile(const QString& FullPath) const {
    StringToFile(FullPath, Text(), false, false);
}

// False means that the path does not exist, and the log then keeps its text. The call below names
// the base class because this method hides the one there.
bool TRichLog::LoadFromFile(const QString& FullPath) {
    if (!QFileInfo::exists(FullPath))
        return false;
    TRichEdit::LoadFromFile(FullPath);
    return true;
}

void TRichLog::RemoveLastEmptyRows() {
    // The count is read anew on each turn, as a deletion changes it, and tested first so that row
    // -1 is never asked for.
    while (LineCount() > 0 && Line(LineCount() - 1).isEmpty())
        DeleteLine(LineCount() - 1);
}

// Copies by way of the selection, so an earlier selection is lost.
void TRichLog::CopyAll() {
    SelectAllText();
    CopyToClipboard();
}
