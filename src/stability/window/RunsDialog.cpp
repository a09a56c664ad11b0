// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/window/RunsDialog.h"

#include "controls/HistoryChart.h"
#include "stability/ReplayCommand.h"
#include "stability/ResultLine.h"
#include "stability/window/RunChart.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Shows the kept runs, the ranking of their cores and the details of one chosen run. The history
// is read once, when the dialog is made, so a run that ends later appears only in a new dialog.
// The rows of tblRuns stand in the order of FHistory.Runs, and ShowRun uses the row number as an
// index into it, so sorting that table by a column would show the wrong run.
constexpr int ChartHeight = 220;

// The table starts with no rows, so callers set the row count before they fill it.
QTableWidget* MakeTable(QWidget* Parent, const QString& Name, const QStringList& Columns) {
    auto* table = new QTableWidget(0, int(Columns.size()), Parent);
    table->setObjectName(Name);
    table->setHorizontalHeaderLabels(Columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// The row has to exist already, as QTableWidget places no item outside its rows. The table owns
// the items from then on.
void FillRow(QTableWidget* Table, int Row, const QStringList& Cells) {
    for (int column = 0; column < int(Cells.size()); ++column)
        Table->setItem(Row, column, new QTableWidgetItem(Cells[column]));
}

QString Local(const QDateTime& At) {
    return At.isValid() ? At.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                        : QStringLiteral("n/a");
}

} // namespace

TRunsDialog::TRunsDialog(QWidget* Parent, const QString& JournalFolder)
    : QDialog(Parent), FHistory(ReadRunHistory(JournalFolder)) {
    setObjectName(QStringLiteral("dlgRuns"));
    setWindowTitle(QStringLiteral("Runs"));
    resize(900, 820);
    auto* layout = new QVBoxLayout(this);

    lblProblems = new QLabel(this);
    lblProblems->setObjectName(QStringLiteral("lblProblems"));
    lblProblems->setWordWrap(true);
    // Plain text keeps a "<" in a problem's text from being read as markup.
    lblProblems->setTextFormat(Qt::PlainText);
    lblProblems->setText(FHistory.Problems.join(u'\n'));
    lblProblems->setVisible(!FHistory.Problems.isEmpty());
    layout->addWidget(lblProblems);

    layout->addWidget(new QLabel(QStringLiteral("Runs kept, newest first:"), this));
    // The headings and the cells given to FillRow match by position alone, here and in the
    // ranking, so a new column goes into both lists at the same place.
    tblRuns = MakeTable(this, QStringLiteral("tblRuns"),
                        {QStringLiteral("Started"), QStringLiteral("Kind"), QStringLiteral("Cores"),
                         QStringLiteral("Result")});
    tblRuns->setRowCount(int(FHistory.Runs.size()));
    for (int row = 0; row < int(FHistory.Runs.size()); ++row) {
        const TRunRecord& run = FHistory.Runs[size_t(row)].Record;
        FillRow(tblRuns, row,
                {Local(run.Started), run.Settings.KindKey, CoreRanges(run.Settings.Cores),
                 OutcomeWord(run.Outcome)});
    }
    layout->addWidget(tblRuns, 2);

    layout->addWidget(new QLabel(QStringLiteral("Cores over every run, worst first:"), this));
    tblRanking = MakeTable(this, QStringLiteral("tblRanking"),
                           {QStringLiteral("Core"), QStringLiteral("Runs"),
                            QStringLiteral("Failed runs"), QStringLiteral("Hours tested"),
                            QStringLiteral("Wrong results"), QStringLiteral("Machine checks"),
                            QStringLiteral("Freezes"), QStringLiteral("Last failure")});
    const std::vector<TCoreHistory> ranking = RankCores(FHistory);
    tblRanking->setRowCount(int(ranking.size()));
    for (int row = 0; row < int(ranking.size()); ++row) {
        const TCoreHistory& core = ranking[size_t(row)];
        FillRow(
            tblRanking, row,
            {QStringLiteral("Core %1").arg(core.Core), QString::number(core.Runs),
             QString::number(core.FailedRuns), QString::number(core.TestedSeconds / 3600, 'f', 2),
             QString::number(core.WrongResults), QString::number(core.MachineChecks),
             QString::number(core.Freezes),
             core.LastFailure
                 ? Local(core.LastFailure->Started) + QStringLiteral(": ") + core.LastFailure->What
                 : QStringLiteral("-")});
    }
    layout->addWidget(tblRanking, 2);

    layout->addWidget(new QLabel(QStringLiteral("The run chosen above:"), this));
    tblRunCores = MakeTable(this, QStringLiteral("tblRunCores"), {QStringLiteral("Standing")});
    tblRunCores->horizontalHeader()->hide();
    layout->addWidget(tblRunCores, 2);
    chtRun = new THistoryChart(this);
    chtRun->setObjectName(QStringLiteral("chtRun"));
    chtRun->setMinimumHeight(ChartHeight);
    layout->addWidget(chtRun, 3);

    // Connected before the first cell is chosen below, so that this choice runs ShowRun and fills
    // the lower half. With no runs kept, the lower table and the chart stay empty.
    connect(tblRuns, &QTableWidget::currentCellChanged, this,
            [this](int Row, int, int, int) { ShowRun(Row); });
    if (!FHistory.Runs.empty())
        tblRuns->setCurrentCell(0, 0);
}

void TRunsDialog::ShowRun(int Row) {
    // The table reports row -1 when it has no current cell; the details shown before then stay.
    if (Row < 0 || Row >= int(FHistory.Runs.size()))
        return;
    const TPastRun& run = FHistory.Runs[size_t(Row)];
    tblRunCores->setRowCount(int(run.Record.Cores.size()));
    for (int row = 0; row < int(run.Record.Cores.size()); ++row)
        FillRow(tblRunCores, row, {ResultLine(run.Record.Cores[size_t(row)])});
    // The journal is read again for each choice, into a chart that lasts only for this call.
    // Without a time given to Data the chart ends at the journal's last line, and a journal that
    // cannot be opened leaves it empty.
    TRunChart chart;
    chart.Read(run.Path);
    chtRun->SetData(chart.Data());
}
