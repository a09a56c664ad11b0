#include "platform/os/KernelVersion.h"

#include <QRegularExpression>
#include <sys/utsname.h>

namespace KernelVersion {

TKernelVersion Running() {
    struct utsname names {};
    if (uname(&names) != 0)
        return {};
    return Parse(QString::fromLocal8Bit(names.release));
}

TKernelVersion Parse(const QString& Release) {
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = numbers.match(Release);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toInt(), match.captured(2).toInt()};
}

} // namespace KernelVersion
