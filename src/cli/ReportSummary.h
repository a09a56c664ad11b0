// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

// One host's report as the summary reads it.
// Its text is as read; the table shows it through PrintableText.
struct THostResults {
    QString Host;                 // the report's "host", else the file name without ".json"
    QString Result;               // the run's result word
    std::map<int, QString> Cores; // core number -> its result word ("passed", "failed"…)
};

struct TReportSummary {
    QList<THostResults> Hosts; // by host name
    QStringList Problems;      // one line per file that is no readable report, ready to print
};

// Reads every report (*.json) of `Folder`; none when the folder cannot be read.
std::optional<TReportSummary> ReadReportSummary(const QString& Folder);

// The table: a row per host, its run's result, then a column per core that any host tested
// ("-" where a host did not), every text read escaped by PrintableText. Text pads the columns;
// CSV quotes as RFC 4180 does.
QString SummaryText(const TReportSummary& Summary);
QString SummaryCsv(const TReportSummary& Summary);

// Some host failed, or has a core that failed as --cycle counts it: a wrong result, a machine
// check, or the machine stopped in its turn ("froze the machine?").
bool AnyCoreFailed(const TReportSummary& Summary);
