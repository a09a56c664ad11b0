// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MetricsText.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

// Parses metrics text line by line into families and looks samples up in the result. In
// ReadMetricsText a HELP line opens a family, and the TYPE and sample lines after it go to the
// family opened last; ReadLabels takes a sample's label list apart. The first line that breaks the
// order stops the reading with Error set, while the families read up to there stay in the result.
// Family gives a pointer into Families, which holds only as long as that vector is unchanged.
const TMetricFamily* TMetricsReading::Family(const QString& Name) const {
    const auto found = std::find_if(Families.begin(), Families.end(),
                                    [&](const TMetricFamily& f) { return f.Name == Name; });
    return found == Families.end() ? nullptr : &*found;
}

// A sample may carry more labels than were asked for. With samples {a="1",b="1"} and
// {a="1",b="2"}, asking for a="1" gives nothing, since both match, while b="2" gives the second.
std::optional<double> TMetricsReading::Value(const QString& Name,
                                             const std::map<QString, QString>& Labels) const {
    const TMetricFamily* family = Family(Name);
    if (family == nullptr)
        return std::nullopt;
    std::optional<double> value;
    for (const TMetricSample& sample : family->Samples) {
        const bool matches = std::ranges::all_of(Labels, [&](const auto& label) {
            const auto found = sample.Labels.find(label.first);
            return found != sample.Labels.end() && found->second == label.second;
        });
        if (!matches)
            continue;
        if (value)
            return std::nullopt; // more than one sample matches
        value = sample.Value;
    }
    return value;
}

namespace {

// Label values may hold escaped backslashes, quotes and line breaks.
bool ReadLabels(const QString& Text, std::map<QString, QString>& Labels) {
    // \G ties each match to the offset given, so stray text between labels fails instead of being
    // skipped.
    static const QRegularExpression label(
        QStringLiteral(R"re(\G([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"(,|$))re"));
    qsizetype at = 0;
    while (at < Text.size()) {
        const QRegularExpressionMatch match = label.match(Text, at);
        if (!match.hasMatch())
            return false;
        QString value;
        const QString raw = match.captured(2);
        for (qsizetype k = 0; k < raw.size(); ++k) {
            if (raw[k] != u'\\') {
                value += raw[k];
                continue;
            }
            // The pattern lets a backslash stand only before another character, so there is one to
            // take here. An n becomes a line break; other characters stand for themselves.
            const QChar next = raw[++k];
            value += next == u'n' ? QChar(u'\n') : next;
        }
        // emplace refuses a name already present, so a repeated label fails the sample.
        if (!Labels.emplace(match.captured(1), value).second)
            return false;
        // The match includes the comma: in a="1",b="2" the first one ends at offset 6, where b
        // starts.
        at = match.capturedEnd();
    }
    return true;
}

} // namespace

TMetricsReading ReadMetricsText(const QByteArray& Text) {
    static const QRegularExpression help(
        QStringLiteral(R"(^# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) (.+)$)"));
    static const QRegularExpression type(
        QStringLiteral(R"(^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|untyped)$)"));
    // The part in braces is greedy, so a label value may itself hold a closing brace. A timestamp
    // after the value does not match.
    static const QRegularExpression sample(
        QStringLiteral(R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? (\S+)$)"));
    TMetricsReading reading;
    if (Text.isEmpty() || !Text.endsWith('\n')) {
        reading.Error = QStringLiteral("the text is empty or its last line is cut");
        return reading;
    }
    // Without the chop, the final line break would give an extra empty line, which would fail the
    // reading.
    const QStringList lines = QString::fromUtf8(Text.chopped(1)).split(u'\n');
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QString& line = lines[k];
        const auto fail = [&](const char* Why) {
            reading.Error = QStringLiteral("line %1 (%2): %3").arg(k + 1).arg(line).arg(Why);
            return reading;
        };
        if (const QRegularExpressionMatch match = help.match(line); match.hasMatch()) {
            if (reading.Family(match.captured(1)))
                return fail("a second HELP of a family");
            reading.Families.push_back({match.captured(1), match.captured(2), {}, {}});
            continue;
        }
        if (reading.Families.empty())
            return fail("no HELP before it");
        TMetricFamily& family = reading.Families.back();
        if (const QRegularExpressionMatch match = type.match(line); match.hasMatch()) {
            // An empty Type means that no TYPE has come yet, so a second one for the same family
            // fails too.
            if (match.captured(1) != family.Name || !family.Type.isEmpty())
                return fail("a TYPE that does not follow its family's HELP");
            family.Type = match.captured(2);
            continue;
        }
        const QRegularExpressionMatch match = sample.match(line);
        if (!match.hasMatch() || family.Type.isEmpty())
            return fail("neither HELP, TYPE nor a sample after its family's TYPE");
        const QString name = match.captured(1);
        if (name != family.Name)
            return fail("a sample of another family");
        if (family.Type == QLatin1String("counter") && !name.endsWith(QLatin1String("_total")))
            return fail("a counter whose name does not end in _total");
        TMetricSample value;
        bool number = false;
        value.Value = match.captured(3).toDouble(&number);
        if (!number || !ReadLabels(match.captured(2), value.Labels))
            return fail("a sample whose labels or value cannot be read");
        family.Samples.push_back(value);
    }
    return reading;
}
