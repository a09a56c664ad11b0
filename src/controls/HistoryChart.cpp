// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/HistoryChart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// Paints a history of per-core measures as three stacked panels, with a lane of turns below and
// vertical marks for findings. SetData stores a whole new data set and asks for a repaint when it
// differs; paintEvent then divides the height, hands the lines of each panel to PaintPanel and
// draws turns and findings itself. X maps seconds to pixels for all of them, so everything lines
// up on one time axis.
const QColor TrackColor(0x80, 0x80, 0x80, 0x30);
const QColor TurnColor(0x80, 0x80, 0x80, 0x50);
const QColor WrongColor(0xd0, 0x10, 0x10);
// The meter's loaded colour first, then colours that stay apart from it and from each other.
const QColor CoreColors[] = {{0xf2, 0x6b, 0x2c}, {0x6a, 0x8c, 0xb3}, {0x3a, 0x9a, 0x4a},
                             {0x9b, 0x59, 0xb6}, {0xc8, 0xa0, 0x20}, {0x20, 0xa0, 0xa8},
                             {0xb0, 0x40, 0x70}, {0x70, 0x70, 0x70}};
constexpr int TurnLaneHeight = 12;
constexpr int Gap = 3;
constexpr double LineInset = 2;

// The lowest and highest value of every line, a little apart where they are the same.
std::optional<std::pair<double, double>> RangeOf(const std::vector<TChartLine>& Lines) {
    // Stays empty when no point has a value, which PaintPanel shows as n/a.
    std::optional<std::pair<double, double>> range;
    for (const TChartLine& line : Lines)
        for (const auto& [at, value] : line.Points)
            if (value) {
                if (!range)
                    range = std::pair(*value, *value);
                range->first = std::min(range->first, *value);
                range->second = std::max(range->second, *value);
            }
    // A flat line at 45 gets the range 44.5 to 45.5, so it runs through the middle and PaintPanel
    // does not divide by zero.
    if (range && range->second - range->first < 1e-9) {
        range->first -= 0.5;
        range->second += 0.5;
    }
    return range;
}

QString Figure(double Value, int Decimals) {
    return QString::number(Value, 'f', Decimals);
}

} // namespace

THistoryChart::THistoryChart(QWidget* Parent) : QWidget(Parent) {}

QColor THistoryChart::CoreColor(int Core) {
    // Core 1 takes the first colour and core 9 takes it again, as 8 % 8 is 0. Clamping comes
    // before the cast, since a negative number would turn into a huge size_t.
    return CoreColors[size_t(std::max(0, Core - 1)) % std::size(CoreColors)];
}

// Qt paints nothing for a widget that is hidden or whose window is minimised: the update is
// left for when it shows.
void THistoryChart::SetData(TChartData Data) {
    if (Data == FData)
        return;
    FData = std::move(Data);
    if (isVisible())
        update();
}

double THistoryChart::X(const QRectF& Area, double Seconds) const {
    // The floor avoids a division by zero when From equals To, as in a fresh TChartData. With 0 to
    // 60 seconds over 300 pixels, second 15 lands 75 pixels from the left edge.
    const double span = std::max(1e-9, FData.To - FData.From);
    return Area.left() + (Seconds - FData.From) * Area.width() / span;
}

void THistoryChart::PaintPanel(QPainter& Painter, const QRectF& Area,
                               const std::vector<TChartLine>& Lines, const QString& Title,
                               std::optional<std::pair<double, double>> Fixed) const {
    Painter.fillRect(Area, TrackColor);
    const std::optional<std::pair<double, double>> range = Fixed ? Fixed : RangeOf(Lines);
    Painter.setPen(palette().color(QPalette::WindowText));
    const QRectF text = Area.adjusted(Gap, 0, -Gap, 0);
    if (!range) {
        Painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, Title + QStringLiteral(": n/a"));
        return;
    }
    // A range of 3.1 to 4.2 is told as 3.10 and 4.20, one of 40 to 75 in whole numbers.
    const int decimals = range->second - range->first < 2 ? 2 : 0;
    Painter.drawText(text, Qt::AlignLeft | Qt::AlignTop,
                     Title + QStringLiteral(" ") + Figure(range->second, decimals));
    Painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom, Figure(range->first, decimals));
    // A line at either end of the range stays whole inside the panel.
    const QRectF lines = Area.adjusted(0, LineInset, 0, -LineInset);
    // Screen y grows downwards, so heights are taken off the bottom: in a range of 0 to 100 over
    // 60 pixels, 25 sits 15 above it.
    const auto y = [&](double Value) {
        return lines.bottom() -
               (Value - range->first) * lines.height() / (range->second - range->first);
    };
    // The clip and antialiasing must not reach the next panel or the turn lane, so restore undoes
    // both.
    Painter.save();
    Painter.setClipRect(Area);
    Painter.setRenderHint(QPainter::Antialiasing);
    for (const TChartLine& line : Lines) {
        QPainterPath path;
        bool drawing = false;
        for (const auto& [at, value] : line.Points) {
            if (!value) {
                // The next point with a value starts a new piece with moveTo, which leaves the gap
                // open.
                drawing = false;
                continue;
            }
            const QPointF point(X(Area, at), y(*value));
            drawing ? path.lineTo(point) : path.moveTo(point);
            drawing = true;
        }
        Painter.setPen(QPen(CoreColor(line.Core), 1.5));
        Painter.drawPath(path);
    }
    Painter.restore();
}

void THistoryChart::paintEvent(QPaintEvent*) {
    ++FPaints;
    QPainter painter(this);
    const bool lanes = !FData.Turns.empty() || !FData.Findings.empty();
    const double lane = lanes ? TurnLaneHeight + Gap : 0;
    // At height 135 with lanes, 15 go to the lane and 6 to the gaps, so the panels get 38 each. A
    // very low widget gets empty panels, not negative ones.
    const double panel = std::max(0.0, (height() - lane - 2 * Gap) / 3.0);
    const QRectF busy(0, 0, width(), panel);
    const QRectF celsius(0, panel + Gap, width(), panel);
    const QRectF ghz(0, 2 * (panel + Gap), width(), panel);
    PaintPanel(painter, busy, FData.Busy, QStringLiteral("Busy %"), std::pair(0.0, 100.0));
    PaintPanel(painter, celsius, FData.Celsius, QStringLiteral("°C"), std::nullopt);
    PaintPanel(painter, ghz, FData.GHz, QStringLiteral("GHz"), std::nullopt);
    if (!lanes)
        return;
    const QRectF turns(0, height() - TurnLaneHeight, width(), TurnLaneHeight);
    for (const TChartData::TSpan& span : FData.Turns) {
        const QRectF band(QPointF(X(turns, span.From), turns.top()),
                          QPointF(X(turns, span.To), turns.bottom()));
        // One pixel is left free at the right, so that adjoining turns stay apart.
        painter.fillRect(band.adjusted(0, 0, -1, 0), TurnColor);
        painter.fillRect(QRectF(band.left(), turns.top(), band.width() - 1, 2),
                         CoreColor(span.Core));
        painter.setPen(palette().color(QPalette::WindowText));
        const QString name = QString::number(span.Core);
        if (painter.fontMetrics().horizontalAdvance(name) < band.width() - 2)
            painter.drawText(band, Qt::AlignCenter, name);
    }
    painter.setPen(QPen(WrongColor, 1));
    for (const double at : FData.Findings) {
        // The half pixel puts the thin pen on the centre of a pixel column: 100.3 becomes 100.5.
        const double x = std::round(X(turns, at)) + 0.5;
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
}
