// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppData.h"

#include "app/FileVersionInfo.h"

#include <QCoreApplication>
#include <optional>

namespace {

std::optional<TVSFixedFileInfo> ExecutableVersion() {
    TVSFixedFileInfo info;
    if (!GetFixedFileInfo(QCoreApplication::applicationFilePath(), info))
        return std::nullopt;
    return info;
}

quint16 High(quint32 Word) {
    return quint16(Word >> 16);
}

quint16 Low(quint32 Word) {
    return quint16(Word & 0xFFFF);
}

} // namespace

QString TAppData::GetVersionInfo(bool ShowBuildNo) {
    const auto version = ExecutableVersion();
    if (!version)
        return QStringLiteral("0");
    QString text = QStringLiteral("%1.%2.%3")
                       .arg(High(version->dwFileVersionMS))
                       .arg(Low(version->dwFileVersionMS))
                       .arg(High(version->dwFileVersionLS));
    // The build number is the low half of the LS word: 2.5.1 becomes 2.5.1.340.
    if (ShowBuildNo)
        text += QStringLiteral(".%1").arg(Low(version->dwFileVersionLS));
    return text;
}

QString TAppData::GetVersionInfoV() const {
    return QStringLiteral(" v") + GetVersionInfo(false);
}

quint16 TAppData::GetVersionInfoMajor() const {
    const auto version = ExecutableVersion();
    return version ? High(version->dwFileVersionMS) : 0;
}

quint16 TAppData::GetVersionInfoMinor() const {
    const auto version = ExecutableVersion();
    return version ? Low(version->dwFileVersionMS) : 0;
}

QString TAppData::GetVersionInfo_() const {
    return GetFileVersionString(QCoreApplication::applicationFilePath(),
                                QStringLiteral("FileVersion"));
}
