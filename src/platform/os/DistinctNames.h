// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The names in their order, each once in its first spelling; two names are the same when their
// keys are equal. One lookup per name, so that a file of many sections lists in linear time.
template <typename KeyOf> QStringList DistinctNames(const QStringList& Names, KeyOf Key) {
    QStringList distinct;
    QSet<decltype(Key(Names.front()))> seen;
    seen.reserve(Names.size());
    for (const QString& name : Names) {
        const qsizetype before = seen.size();
        seen.insert(Key(name));
        if (seen.size() != before)
            distinct << name;
    }
    return distinct;
}
