// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <vector>

// Prometheus's text exposition format as the tests read it, strictly: each family's HELP, then
// its TYPE, then its samples, each named as its family (a counter's name ending in "_total"),
// every line ended by a line break.
struct TMetricSample {
    std::map<QString, QString> Labels;
    double Value = 0;
};

struct TMetricFamily {
    QString Name;
    QString Help;
    QString Type;
    std::vector<TMetricSample> Samples;
};

struct TMetricsReading {
    std::vector<TMetricFamily> Families;
    QString Error; // empty when the whole text was read

    const TMetricFamily* Family(const QString& Name) const;
    // The value of the one sample of `Name` whose labels include `Labels`.
    std::optional<double> Value(const QString& Name,
                                const std::map<QString, QString>& Labels = {}) const;
};

TMetricsReading ReadMetricsText(const QByteArray& Text);
