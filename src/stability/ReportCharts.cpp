// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/ReportCharts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace {

// Turns a run's readings, turns and findings into one inline SVG chart per core, returned as HTML
// text. RunChartsHtml files the timeline under core numbers, sorts the readings by time and
// derives a single TFrame from the whole run; that frame, and the time axis drawn from it, are
// shared by the charts, which is what makes them comparable. CoreChart then paints in layers:
// turns, grid, readings, findings, labels. Positions are pixels of a fixed drawing whose plot
// begins at Left and Top, with y growing downwards.
constexpr int Left = 48;
constexpr int PlotWidth = 960;
constexpr int Top = 6;
constexpr int PlotHeight = 78;
constexpr int Width = Left + PlotWidth + 56;
constexpr int Height = Top + PlotHeight + 20;
// Samples further apart than this were not taken in one stretch: the line breaks between them.
constexpr qint64 GapMs = 60 * 1000;

// The range of one kind of reading across the cores. Y divides by Max - Min, so Round has to run
// before it. With no reading, Round(10) still yields 0 to 10 while Known stays false.
struct TScale {
    double Min = 0;
    double Max = 0;
    bool Known = false;

    void Widen(const std::optional<double>& Value) {
        // A NaN or an infinity would spoil the range for the values after it, so it counts as no
        // reading.
        if (!Value || !std::isfinite(*Value))
            return;
        Min = Known ? std::min(Min, *Value) : *Value;
        Max = Known ? std::max(Max, *Value) : *Value;
        Known = true;
    }
    // To whole steps, never flat.
    void Round(double Step) {
        // With a step of 10, readings from 43.2 to 67.8 give 40 to 70. A lone 50 rounds to 50 both
        // ways, so Max is raised to 60 and Y has a range to divide by.
        Min = std::floor(Min / Step) * Step;
        Max = std::max(std::ceil(Max / Step) * Step, Min + Step);
    }
    double Y(double Value) const {
        // Subtracted from the bottom edge, as y grows downwards: on a scale of 40 to 70, 40 lies
        // at 84, 55 at 45 and 70 at 6.
        return Top + PlotHeight - (Value - Min) / (Max - Min) * PlotHeight;
    }
};

// The time span and the scales that the charts share. Frame() keeps To at least a second after
// From, which X relies on when it divides.
struct TFrame {
    qint64 From = 0; // ms since the epoch
    qint64 To = 0;
    int Offset = 0; // the run's offset from UTC, for its clock times
    TScale Celsius;
    TScale GHz;

    double X(qint64 Ms) const {
        // Clamped, so that a turn or a finding outside the span lands on the plot's edge. Readings
        // are filtered with Holds instead.
        return Left + double(std::clamp(Ms, From, To) - From) / double(To - From) * PlotWidth;
    }
    double X(const QDateTime& At) const { return X(At.toMSecsSinceEpoch()); }
    bool Holds(qint64 Ms) const { return Ms >= From && Ms <= To; }
};

// A reading with its time in ms since the epoch: a day of samples on many cores is too many to
// convert their times again for every use.
struct TPlotPoint {
    qint64 Ms = 0;
    std::optional<double> Celsius;
    std::optional<double> GHz;
};

// What was gathered for one core. Turns and Findings point into the TRunTimeline given to
// RunChartsHtml, which has to outlive them; Points are copies.
struct TCoreTimeline {
    std::vector<TPlotPoint> Points;
    std::vector<const TTurnSpan*> Turns;
    std::vector<const TFinding*> Findings;
};

TFrame Frame(const TRunRecord& Record, const TRunTimeline& Timeline,
             const std::map<int, TCoreTimeline>& Cores) {
    TFrame frame;
    const auto stretch = [&](qint64 Ms) {
        // A From of 0 means that no time was seen yet, so the first one is taken as it is; the
        // minimum with 0 would pin the frame to the epoch.
        frame.From = frame.From == 0 ? Ms : std::min(frame.From, Ms);
        frame.To = std::max(frame.To, Ms);
    };
    for (const QDateTime& at : {Record.Started, Record.Ended})
        if (at.isValid())
            stretch(at.toMSecsSinceEpoch());
    // An ended run's times bound its charts: a line stamped far off, as after the clock was set,
    // would squeeze the run into a pixel. Its readings are left out.
    const bool bounded = Record.Started.isValid() && Record.Ended.isValid();
    for (const auto& [number, core] : Cores)
        for (const TPlotPoint& point : core.Points) {
            if (!bounded)
                stretch(point.Ms);
            else if (!frame.Holds(point.Ms))
                continue;
            // Reached only by readings inside the frame when the run's times bound it, so a value
            // that will not be drawn does not stretch the scale either.
            frame.Celsius.Widen(point.Celsius);
            frame.GHz.Widen(point.GHz);
        }
    // Only the start of a turn counts here, as its end may be invalid; CoreChart draws such a turn
    // to the right edge.
    if (!bounded)
        for (const TTurnSpan& turn : Timeline.Turns)
            stretch(turn.Since.toMSecsSinceEpoch());
    // Keeps the span above zero for the division in X, even where no time at all was found and
    // both ends are 0.
    frame.To = std::max(frame.To, frame.From + 1000);
    // One offset for the whole run keeps the ticks evenly spaced, even if the local clock changed
    // during it.
    frame.Offset = Record.Started.isValid() ? Record.Started.offsetFromUtc() : 0;
    frame.Celsius.Round(10);
    frame.GHz.Round(0.5);
    return frame;
}

QString Number(double Value) {
    // QString::number writes a decimal point whatever the locale, as SVG coordinates need.
    return QString::number(Value, 'f', 1);
}

// One pixel column's average, or a point as it is where there are fewer than pixels.
struct TColumn {
    double Sum = 0;
    int Count = 0;
    qint64 FirstMs = 0;
    qint64 LastMs = 0;
};

// The line of one reading through the core's points (sorted by time), as an SVG path.
QString LinePath(const std::vector<TPlotPoint>& Points, const TFrame& Frame, const TScale& Scale,
                 std::optional<double> TPlotPoint::*Field) {
    // One more than the width, as both edges of the plot can hold a reading: columns 0 to 960.
    std::vector<TColumn> columns(PlotWidth + 1);
    for (const TPlotPoint& point : Points) {
        const std::optional<double>& value = point.*Field;
        if (!value || !std::isfinite(*value) || !Frame.Holds(point.Ms))
            continue;
        // The Holds test above keeps X between Left and Left + PlotWidth, so the index stays in
        // range: a reading halfway through the run has X = 528 and goes to column 480.
        TColumn& column = columns[size_t(std::lround(Frame.X(point.Ms)) - Left)];
        // The points come sorted, so the first to reach a column is its earliest and the last its
        // latest.
        if (column.Count == 0)
            column.FirstMs = point.Ms;
        column.Sum += *value;
        ++column.Count;
        column.LastMs = point.Ms;
    }
    QString path;
    qint64 lastMs = 0;
    for (int x = 0; x <= PlotWidth; ++x) {
        const TColumn& column = columns[size_t(x)];
        if (column.Count == 0)
            continue;
        // From sample to sample: on a long run a column spans more than the gap.
        const bool gap = lastMs == 0 || column.FirstMs - lastMs > GapMs;
        // M starts a new piece and L draws on from the previous column. A path has to begin with
        // M, which the test for a lastMs of 0 sees to.
        path += (gap ? u'M' : u'L') + QString::number(Left + x) + u' ' +
                Number(Scale.Y(column.Sum / column.Count)) + u' ';
        lastMs = column.LastMs;
    }
    return path;
}

// A turn's result holds the highest readings of the turn: a dot each, not a line, as the core
// was idle between them.
QString Dots(const std::vector<TPlotPoint>& Points, const TFrame& Frame, const TScale& Scale,
             std::optional<double> TPlotPoint::*Field, const char* Class) {
    QString dots;
    for (const TPlotPoint& point : Points)
        if (const std::optional<double>& value = point.*Field;
            value && std::isfinite(*value) && Frame.Holds(point.Ms))
            dots +=
                QStringLiteral("<circle class=\"%1\" cx=\"%2\" cy=\"%3\" r=\"3\"/>")
                    .arg(QLatin1String(Class), Number(Frame.X(point.Ms)), Number(Scale.Y(*value)));
    return dots;
}

// Ticks on whole steps of the run's clock, few enough to read.
QString TimeAxis(const TFrame& Frame) {
    // Each step divides a day evenly, so ticks fall on round clock times and repeat at the same
    // times each day.
    static constexpr std::array<qint64, 18> steps{
        1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    // In seconds. The smallest step that fits at most eight times is taken: an hour is 12 steps of
    // 300 but 6 of 600, so it gets a tick every ten minutes. Twenty days exceed the table: an
    // eighth is 216000 s, which rounds up to three whole days.
    const qint64 span = (Frame.To - Frame.From) / 1000;
    qint64 step = steps.back();
    for (const qint64 candidate : steps)
        if (span / candidate <= 8) {
            step = candidate;
            break;
        }
    // Past eight days, whole days by the eighth: a time stamped far off would make ticks by the
    // thousand.
    if (span / 8 > steps.back())
        step = (span / 8 + steps.back() - 1) / steps.back() * steps.back();
    QString axis;
    // Shifted to local seconds, so that multiples of the step are round on the run's own clock.
    // From 10:03:20 local with a step of 600, the first tick is 10:10:00; one exactly at the left
    // edge is passed over.
    const qint64 local = Frame.From / 1000 + Frame.Offset;
    for (qint64 tick = (local / step + 1) * step; tick - Frame.Offset <= Frame.To / 1000;
         tick += step) {
        // The tick counts local seconds, so the offset comes off again to get the real moment that
        // X needs; toOffsetFromUtc changes only how it prints.
        const QDateTime at =
            QDateTime::fromSecsSinceEpoch(tick - Frame.Offset, Qt::OffsetFromUTC, 0)
                .toOffsetFromUtc(Frame.Offset);
        const QString x = Number(Frame.X(at));
        axis +=
            QStringLiteral("<line class=\"grid\" x1=\"%1\" x2=\"%1\" y1=\"%2\" y2=\"%3\"/>"
                           "<text x=\"%1\" y=\"%4\" text-anchor=\"middle\">%5</text>")
                .arg(x)
                .arg(Top)
                .arg(Top + PlotHeight)
                .arg(Height - 6)
                .arg(at.toString(step < 60 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm")));
    }
    return axis;
}

QString ScaleLabels(const TFrame& Frame) {
    // Labels depend on Known, because Round leaves a range of one step even where nothing was
    // read.
    QString labels;
    if (Frame.Celsius.Known)
        labels += QStringLiteral("<text class=\"celsius\" x=\"%1\" y=\"%2\" text-anchor=\"end\">"
                                 "%3 °C</text><text class=\"celsius\" x=\"%1\" y=\"%4\" "
                                 "text-anchor=\"end\">%5 °C</text>")
                      .arg(Left - 4)
                      .arg(Top + 10)
                      .arg(Frame.Celsius.Max)
                      .arg(Top + PlotHeight)
                      .arg(Frame.Celsius.Min);
    if (Frame.GHz.Known)
        labels += QStringLiteral("<text class=\"ghz\" x=\"%1\" y=\"%2\">%3 GHz</text>"
                                 "<text class=\"ghz\" x=\"%1\" y=\"%4\">%5 GHz</text>")
                      .arg(Left + PlotWidth + 4)
                      .arg(Top + 10)
                      .arg(Number(Frame.GHz.Max))
                      .arg(Top + PlotHeight)
                      .arg(Number(Frame.GHz.Min));
    return labels;
}

QString CoreChart(const TCoreTimeline& Core, const TFrame& Frame, bool PerTurn,
                  const QString& Axis) {
    // SVG paints in document order, so what is appended later lies on top: moving the turns'
    // shading below the readings in this method would cover them.
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                                 "height=\"%2\" viewBox=\"0 0 %1 %2\">"
                                 "<rect class=\"plot\" x=\"%3\" y=\"%4\" width=\"%5\" "
                                 "height=\"%6\"/>")
                      .arg(Width)
                      .arg(Height)
                      .arg(Left)
                      .arg(Top)
                      .arg(PlotWidth)
                      .arg(PlotHeight);
    for (const TTurnSpan* turn : Core.Turns) {
        const double from = Frame.X(turn->Since);
        const double to = turn->Until.isValid() ? Frame.X(turn->Until) : Left + PlotWidth;
        // At least one pixel wide, or short turns would vanish on a long run: over 24 hours a
        // pixel is 90 s, so a turn of 30 s would be a third of one.
        svg += QStringLiteral("<rect class=\"turn\" x=\"%1\" y=\"%2\" width=\"%3\" "
                              "height=\"%4\"><title>round %5</title></rect>")
                   .arg(Number(from))
                   .arg(Top)
                   .arg(Number(std::max(to - from, 1.0)))
                   .arg(PlotHeight)
                   .arg(turn->Round);
    }
    svg += Axis;
    if (PerTurn) {
        svg += Dots(Core.Points, Frame, Frame.Celsius, &TPlotPoint::Celsius, "celsius");
        svg += Dots(Core.Points, Frame, Frame.GHz, &TPlotPoint::GHz, "ghz");
    } else {
        // Each reading is drawn with its own scale, chosen by a pointer to its field, so one
        // LinePath serves both. A reading with nothing to draw adds no empty path.
        for (const auto& [scale, field, kind] :
             {std::tuple{&Frame.Celsius, &TPlotPoint::Celsius, "celsius"},
              std::tuple{&Frame.GHz, &TPlotPoint::GHz, "ghz"}})
            if (const QString path = LinePath(Core.Points, Frame, *scale, field); !path.isEmpty())
                svg += QStringLiteral("<path class=\"%1\" d=\"%2\"/>")
                           .arg(QLatin1String(kind), path.trimmed());
    }
    // In one call: a chained arg() would fill a %1 of the text.
    for (const TFinding* finding : Core.Findings)
        svg += QStringLiteral("<g class=\"finding\"><title>%4</title><line x1=\"%3\" x2=\"%3\" "
                              "y1=\"%1\" y2=\"%2\"/><path d=\"M%3 %1 l-5 -6 h10 z\"/></g>")
                   .arg(QString::number(Top + 6), QString::number(Top + PlotHeight),
                        Number(Frame.X(finding->At)), finding->Text.toHtmlEscaped());
    // Asks whether anything was read, not whether it was drawn: readings outside the frame keep
    // the note away too.
    const bool read = std::ranges::any_of(Core.Points, [](const TPlotPoint& Point) {
        return Point.Celsius.has_value() || Point.GHz.has_value();
    });
    if (!read)
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"middle\">temperature and "
                              "clock n/a: none was read</text>")
                   .arg(Left + PlotWidth / 2)
                   .arg(Top + PlotHeight / 2);
    return svg + ScaleLabels(Frame) + QStringLiteral("</svg>");
}

} // namespace

QString RunChartsHtml(const TRunRecord& Record, const TRunTimeline& Timeline) {
    std::map<int, TCoreTimeline> cores;
    for (const TReadingPoint& point : Timeline.Points)
        cores[point.Core].Points.push_back(
            {point.At.toMSecsSinceEpoch(), point.Celsius, point.GHz});
    for (const TTurnSpan& turn : Timeline.Turns)
        cores[turn.Core].Turns.push_back(&turn);
    for (const TFinding& finding : Timeline.Findings)
        cores[finding.Core].Findings.push_back(&finding);
    // LinePath takes the first and last time of a column from the order of the points, so an
    // unsorted list would give false gaps. Stable, so that readings of the same millisecond keep
    // their order.
    for (auto& [number, core] : cores)
        std::stable_sort(core.Points.begin(), core.Points.end(),
                         [](const TPlotPoint& a, const TPlotPoint& b) { return a.Ms < b.Ms; });
    const TFrame frame = Frame(Record, Timeline, cores);
    const QString axis = TimeAxis(frame);
    QString html;
    // Follows the record's order. The lookup creates an empty timeline for a core without
    // readings, which still gets its chart, with the note that none was read.
    for (const TCoreResult& result : Record.Cores)
        html += QStringLiteral("<h3>%1</h3>").arg(CoreName(result).toHtmlEscaped()) +
                CoreChart(cores[result.Core], frame, Timeline.PerTurn, axis);
    // Looked up with find, as operator[] would create the entry and add this chart to runs that
    // have nothing filed under core 0.
    if (const auto unblamed = cores.find(0); unblamed != cores.end())
        html += QStringLiteral("<h3>Machine checks blamed on no core</h3>") +
                CoreChart(unblamed->second, frame, Timeline.PerTurn, axis);
    return html;
}
