// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <vector>

// One choice of a file filter text "Desc|*.pat|Desc2|*.a;*.b": a description and its masks.
struct TFilterEntry {
    QString Description;
    QString Mask;
};

std::vector<TFilterEntry> ParseFilter(const QString& Filter);
// A mask "*.a;*.b" as file-name patterns; "*.*" means every file, as it does on Windows.
QStringList MaskPatterns(const QString& Mask);
