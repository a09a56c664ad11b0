// SPDX-License-Identifier: GPL-3.0-or-later
#include "stability/RunSamples.h"

#include "stability/RunJournal.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

// A day of samples of sixteen cores stays a few megabytes: a tenth of a percent and of a
// degree, and a megahertz, tell all a chart can show.
double Rounded(double Value, double Steps) {
    // `Steps` is the number of steps in one unit: 71.26 with 10 becomes round(712.6) / 10 = 71.3,
    // and 1000 keeps three decimals.
    return std::round(Value * Steps) / Steps;
}

void Put(QJsonObject& Fields, const char* Name, const std::optional<double>& Value, double Steps) {
    // An unknown reading writes no key at all, which Take reads back as unknown.
    if (Value)
        Fields.insert(QLatin1String(Name), Rounded(*Value, Steps));
}

// Absent is unknown; anything else must be a number.
bool Take(const QJsonObject& Fields, const char* Name, std::optional<double>& Value) {
    const QJsonValue field = Fields.value(QLatin1String(Name));
    // Undefined means the key is missing. A JSON null is a value that is not a number, so it fails
    // below.
    if (field.isUndefined())
        return true;
    if (!field.isDouble())
        return false;
    Value = field.toDouble();
    return true;
}

// All or nothing: one core entry that cannot be read rejects the whole sample, so a chart never
// gets a sample with some of its cores silently dropped.
std::optional<TRunSample> SampleFrom(const QJsonObject& Event) {
    TRunSample sample;
    sample.At = QDateTime::fromString(Event.value(QStringLiteral("time")).toString(), Qt::ISODate);
    const QJsonValue round = Event.value(QStringLiteral("round"));
    const QJsonValue cores = Event.value(QStringLiteral("cores"));
    if (!sample.At.isValid() || !round.isDouble() || round.toDouble() < 1 || !cores.isArray())
        return std::nullopt;
    sample.Round = round.toInt();
    // A missing key means false, as SampleLine writes it only for a finding.
    sample.Finding = Event.value(QStringLiteral("finding")).toBool(false);
    for (const QJsonValue& entry : cores.toArray()) {
        // An entry that is no object turns into an empty one here, and the check of its core
        // number then rejects it.
        const QJsonObject fields = entry.toObject();
        TCoreSample core;
        const QJsonValue number = fields.value(QStringLiteral("core"));
        if (!number.isDouble() || number.toDouble() < 1 ||
            !Take(fields, "busy", core.BusyPercent) || !Take(fields, "celsius", core.Celsius) ||
            !Take(fields, "ghz", core.GHz))
            return std::nullopt;
        core.Core = number.toInt();
        sample.Cores.push_back(core);
    }
    return sample;
}

} // namespace

TRunSample SampleOf(const TMachineReading& Reading, const std::vector<std::pair<int, int>>& Cores,
                    int Round, bool Finding, const QDateTime& At) {
    TRunSample sample{At, Round, Finding, {}};
    for (const auto& [core, cpu] : Cores) {
        // The entry is added even when no reading matches its CPU, so each loaded core appears in
        // the sample, with its readings left unknown.
        TCoreSample entry{core, {}, {}, {}};
        for (const TCpuReading& reading : Reading.Cpus)
            if (reading.Cpu == cpu) {
                entry.BusyPercent = reading.BusyPercent;
                entry.Celsius = reading.Celsius;
                entry.GHz = reading.GHz;
            }
        sample.Cores.push_back(entry);
    }
    return sample;
}

QByteArray SampleLine(const TRunSample& Sample) {
    QJsonArray cores;
    for (const TCoreSample& core : Sample.Cores) {
        QJsonObject fields{{"core", core.Core}};
        // These step counts set the precision in the journal: a tenth for load and temperature, a
        // thousandth of a GHz, which is one megahertz. The keys must stay the ones SampleFrom
        // takes.
        Put(fields, "busy", core.BusyPercent, 10);
        Put(fields, "celsius", core.Celsius, 10);
        Put(fields, "ghz", core.GHz, 1000);
        cores.append(fields);
    }
    QJsonObject fields{{"round", Sample.Round}, {"cores", cores}};
    if (Sample.Finding)
        fields.insert(QStringLiteral("finding"), true);
    return EventLine(fields, "sample", Sample.At);
}

std::vector<TRunSample> SamplesOf(const QByteArray& Journal, const QString& Path,
                                  QStringList* Notes) {
    std::vector<TRunSample> samples;
    // A text that ends in a line break yields a last empty piece, which the text search below
    // passes over.
    const QList<QByteArray> lines = Journal.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A cheap look first: most lines of a long run are samples, but not all lines are.
        if (!lines[i].contains("\"sample\""))
            continue;
        const QJsonObject event = QJsonDocument::fromJson(lines[i]).object();
        // The text search can also hit another event that merely contains the quoted word, so the
        // parsed event name decides.
        if (event.value(QStringLiteral("event")) != QLatin1String("sample"))
            continue;
        // Only a line that names itself a sample and then fails SampleFrom is noted. `i` counts
        // from 0, hence the 1 added for the line number.
        if (std::optional<TRunSample> sample = SampleFrom(event))
            samples.push_back(std::move(*sample));
        else if (Notes != nullptr)
            *Notes
                << QStringLiteral("Skipped a damaged sample on line %1 of %2").arg(i + 1).arg(Path);
    }
    return samples;
}

std::vector<TRunSample> ReadSamples(const QString& Path, QStringList* Notes) {
    QFile file(Path);
    // The result is empty here just as for a journal without samples; only the note tells the two
    // apart.
    if (!file.open(QIODevice::ReadOnly)) {
        if (Notes != nullptr)
            *Notes << QStringLiteral("Cannot read %1: %2").arg(Path, file.errorString());
        return {};
    }
    return SamplesOf(file.readAll(), Path, Notes);
}
