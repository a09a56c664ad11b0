// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/ItemPath.h"

// Strips every trailing slash: "/a/b//" gives "/a/b", and empty stays empty.
QString ItemPath(const QString& Path) {
    QString item = Path;
    while (item.size() > 1 && item.endsWith(QChar('/')))
        item.chop(1);
    return item;
}
