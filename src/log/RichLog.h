// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "log/LogVerb.h"
#include "platform/ui/RichEdit.h"

// A colour-coded log: messages below Verbosity are dropped, the others are written line by line
// in their level's colour, optionally stamped with date and time. Every warning and error is
// reported through OnWarn and OnError, also when the message itself was not written.
class TRichLog : public TRichEdit {
    Q_OBJECT
public:
    explicit TRichLog(TComponent* AOwner, QWidget* Parent = nullptr);

    TLogVerb Verbosity() const { return FVerbosity; }
    void SetVerbosity(TLogVerb Value) { FVerbosity = Value; }
    // The ordinal; writing keeps the low byte, unchecked.
    int VerbosityAsInt() const { return FVerbosity; }
    void SetVerbosityAsInt(int Value) { FVerbosity = TLogVerb(quint8(Value)); }
    bool AutoScroll = true;
    bool InsertDate = false;
    bool InsertTime = false;
    TNotifyEvent OnError;
    TNotifyEvent OnWarn;

    void AddVerb(const QString& Mesaj);
    void AddHint(const QString& Mesaj);
    void AddInfo(const QString& Mesaj);
    void AddImpo(const QString& Mesaj);
    void AddWarn(const QString& Mesaj);
    void AddError(const QString& Mesaj);
    void AddMsg(const QString& Mesaj);
    void AddMsg(const QString& Mesaj, TLogVerb MsgType);
    void AddBold(const QString& Mesaj);
    void AddInteger(int i);
    void AddMsgInt(const QString& Mesaj, int i);
    void AddEmptyRow();
    void AddDateStamp();
    // Every line of the file goes through the filter of `MsgType` on its own.
    void AddFromFile(const QString& FileName, TLogVerb MsgType);

    void SaveAsRtf(const QString& FullPath) const { SaveToFile(FullPath); }
    // Appends the whole text as UTF-8 without byte-order mark; never truncates the file.
    void AppendToFile(const QString& FullPath) const;
    bool LoadFromFile(const QString& FullPath);
    void RemoveLastEmptyRows();
    void CopyAll();

protected:
    void AddColorMsg(const QString& Mesaj, TColor Color);
    int Indent = 0;

private:
    void AddLevelMsg(const QString& Mesaj, TLogVerb Level);

    TLogVerb FVerbosity = lvInfos;
};

// The lines of `Text` after NULs became spaces: CR LF, a lone CR and a lone LF each end a line,
// and a break at the very end starts none.
QStringList SplitLogLines(const QString& Text);
