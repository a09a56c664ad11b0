#pragma once

#include "app/AppData.h"

// The test program's application object, made on first use: a process makes only one. Its
// single-instance name is the one the serving peer is given.
inline const QString InstanceClassName = QStringLiteral("Haldrix");

inline TAppData& TheAppData() {
    static TAppData* const object = AppData = new TAppData(QStringLiteral("Haldrix"), QString());
    return *object;
}
