// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "load/MachineReading.h"
#include "load/kinds/LoadKind.h"

#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

// What a command-line mode prints: one line per event, and on a terminal only, a progress line
// that each new one redraws in place. Every line is flushed, so that whoever reads a pipe sees
// an event when it happens.
class TModeTerminal {
public:
    explicit TModeTerminal(std::FILE* Out);
    ~TModeTerminal();
    TModeTerminal(const TModeTerminal&) = delete;
    TModeTerminal& operator=(const TModeTerminal&) = delete;

    void Event(const QString& Line);
    void Progress(const QString& Line);

    // Once, at the first line that no one reads any more: the pipe or socket was closed.
    std::function<void()> OnReaderGone;

private:
    void ClearProgress();
    void Write(const QByteArray& Bytes);

    std::FILE* FOut;
    bool FTerminal;
    bool FProgressShown = false;
    bool FReaderGone = false;
};

// Writes a JSON event line to `Out` and flushes it, so that a reader of the pipe has it at once;
// false when no one reads `Out` any more.
bool WriteEventLine(std::FILE* Out, const QByteArray& Line);

// Tells `OnGone` once no one reads `Out` any more: the other end of its pipe was closed. It
// asks every second, since a mode may write nothing for a whole turn, or a whole load.
class TReaderWatch {
public:
    TReaderWatch(std::FILE* Out, std::function<void()> OnGone);

private:
    QTimer FTimer;
};

// From now on a closed pipe or socket fails the write to it instead of killing the process
// (SIGPIPE), so that a mode ends as when stopped, its journal and report written.
void IgnoreClosedPipes();

// One line on `Err` that names the program, as every refusal of the command line reads.
void SayRefusal(std::FILE* Err, const QString& Line);

// Writes all of `Text` to `Out` and flushes it; false, after a line on `Err` that says why, when
// it did not all go out: a full disk, say.
bool WriteWhole(std::FILE* Out, std::FILE* Err, const QString& Text);

// The kind the mode runs, or none after one line on `Err` that says why this machine cannot.
const TLoadKind* RunnableKind(const QString& Key, std::FILE* Err);

// "1:05:09", "4:07", "0:09".
QString ClockDuration(std::chrono::seconds Duration);

// "SIGINT" for the signals that end a mode.
QString SignalName(int Signal);

// The cores of a list as the command line gives them: "core 3", "cores 1,3,5-8".
QString CoresText(const QList<int>& Cores);

// `Text` read from a file as a terminal may show it: a character that prints nothing, a control
// character above all, becomes an escape ("\x1b", "\n", "\u{202e}") and a backslash is doubled,
// so that no report moves the cursor, rewrites a line or passes for another.
QString PrintableText(const QString& Text);

// The errors that fail a run or a load with no core under test to blame.
struct TUnblamedErrors {
    long long UncorrectedMemory = 0;
    int Background = 0; // wrong results on the cores that carried the background load
};

// What failed the cores of a run or a load, and what failed it besides: "no wrong results",
// "wrong results on core 2", "wrong results on cores 1,3; machine checks on core 4",
// "no wrong results; 2 uncorrected memory errors".
QString FailuresText(const QList<int>& WrongResults, const QList<int>& MachineChecks,
                     const TUnblamedErrors& Unblamed = {});
