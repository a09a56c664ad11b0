// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/NameChars.h"

#include "common/Paths.h"

namespace {

bool HoldsAnyOf(const QString& Text, const QString& Refused) {
    // The position is 1-based, mid() 0-based: "\\?\C:" gives 5, so the scan starts at "C:" and
    // skips the prefix's question mark.
    const QString tested = Text.mid(PosAfterExtendedPrefix(Text, TPathFlavour::Windows) - 1);
    for (const QChar ch : tested)
        if (ch.unicode() < 32 || Refused.contains(ch))
            return true;
    return false;
}

} // namespace

bool HasValidPathChars(const QString& Path) {
    return !HoldsAnyOf(Path, QStringLiteral("\"<>|"));
}

bool HasValidFileNameChars(const QString& Name) {
    return !HoldsAnyOf(Name, QStringLiteral("\"<>|*/:?\\"));
}
