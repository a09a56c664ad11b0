// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

// One core's line of a measure: its values at seconds from the chart's start; a point without
// a value breaks the line, as the machine told nothing then.
struct TChartLine {
    int Core = 0;
    std::vector<std::pair<double, std::optional<double>>> Points;
    bool operator==(const TChartLine&) const = default;
};

// What a chart draws: three panels over the same seconds, busy share, temperature and clock, a
// line per core in each; below them the spans of the turns and the moments of the findings.
struct TChartData {
    double From = 0; // seconds
    double To = 0;
    std::vector<TChartLine> Busy; // percent
    std::vector<TChartLine> Celsius;
    std::vector<TChartLine> GHz;
    struct TSpan {
        double From = 0;
        double To = 0;
        int Core = 0;
        bool operator==(const TSpan&) const = default;
    };
    std::vector<TSpan> Turns;
    std::vector<double> Findings;
    bool operator==(const TChartData&) const = default;
};

// The meter's history: painted in its colours with QPainter, only when its data changes and it
// is on screen; a hidden or minimised chart costs nothing but keeping the data.
class THistoryChart : public QWidget {
public:
    explicit THistoryChart(QWidget* Parent);

    void SetData(TChartData Data);
    const TChartData& Data() const { return FData; }
    // The colour of a core's lines, the same in every panel and every chart.
    static QColor CoreColor(int Core);
    // How many paints it took; a chart off screen takes none.
    int Paints() const { return FPaints; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void PaintPanel(class QPainter& Painter, const QRectF& Area,
                    const std::vector<TChartLine>& Lines, const QString& Title,
                    std::optional<std::pair<double, double>> Fixed) const;
    double X(const QRectF& Area, double Seconds) const;

    TChartData FData;
    int FPaints = 0;
};
