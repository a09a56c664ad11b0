// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "stability/RunHistory.h"

#include <QDialog>

class QLabel;
class QTableWidget;
class THistoryChart;

// "Runs…" of the stability window: the runs whose journals `JournalFolder` keeps, newest first,
// and their cores over all of them, worst first (RankCores). The run chosen shows its cores'
// standing and its chart below, as the window shows the last run. A journal that does not parse
// is named above the tables and left out.
class TRunsDialog : public QDialog {
public:
    TRunsDialog(QWidget* Parent, const QString& JournalFolder);

    QTableWidget* tblRuns;
    QTableWidget* tblRanking;
    QLabel* lblProblems;
    QTableWidget* tblRunCores;
    THistoryChart* chtRun;

private:
    void ShowRun(int Row);

    TRunHistory FHistory;
};
