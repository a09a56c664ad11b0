// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/KernelVersion.h"

#include <sys/utsname.h>

namespace KernelVersion {

TKernelVersion Running() {
    struct utsname names {};
    if (uname(&names) != 0)
        return {};
    return Parse(QString::fromLocal8Bit(names.release));
}

// The leading number, then the one after its dot. Read by hand: a regular expression would bring
// its engine into every start.
TKernelVersion Parse(const QString& Release) {
    const auto numberAt = [&](qsizetype From, qsizetype& End) {
        End = From;
        while (End < Release.size() && Release[End] >= u'0' && Release[End] <= u'9')
            ++End;
        return QStringView(Release).mid(From, End - From).toInt();
    };
    qsizetype end = 0;
    const int major = numberAt(0, end);
    if (end == 0)
        return {};
    if (end + 1 >= Release.size() || Release[end] != u'.')
        return {major, 0};
    return {major, numberAt(end + 1, end)};
}

} // namespace KernelVersion
