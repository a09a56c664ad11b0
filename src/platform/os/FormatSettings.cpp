// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/FormatSettings.h"

#include <utility>

namespace {

// Keeps one settings object for the whole process, filled from the system locale on first use;
// FormatSettings returns a reference to it, so a later SetFormatSettings shows through references
// already held.
TFormatSettings& Installed() {
    static TFormatSettings settings = TFormatSettings::FromLocale(QLocale::system());
    return settings;
}

} // namespace

TFormatSettings TFormatSettings::FromLocale(const QLocale& locale) {
    return {locale.decimalPoint(), locale.dateFormat(QLocale::ShortFormat)};
}

const TFormatSettings& FormatSettings() {
    return Installed();
}

TFormatSettings SetFormatSettings(TFormatSettings settings) {
    return std::exchange(Installed(), std::move(settings));
}
