// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/FileFilter.h"

#include <QStringList>

// A description without its mask keeps its place with an empty mask, so that every entry stays
// at the position the filter text gives it.
std::vector<TFilterEntry> ParseFilter(const QString& Filter) {
    std::vector<TFilterEntry> entries;
    if (Filter.isEmpty())
        return entries;
    const QStringList parts = Filter.split('|');
    for (qsizetype i = 0; i < parts.size(); i += 2)
        entries.push_back({parts[i], i + 1 < parts.size() ? parts[i + 1] : QString()});
    return entries;
}

QStringList MaskPatterns(const QString& Mask) {
    QStringList patterns;
    for (const QString& part : Mask.split(';', Qt::SkipEmptyParts)) {
        const QString pattern = part.trimmed();
        if (!pattern.isEmpty())
            patterns << (pattern == "*.*" ? QStringLiteral("*") : pattern);
    }
    return patterns;
}
