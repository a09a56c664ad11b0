#pragma once

#include "app/AppData.h"

// The test program's application object, made on first use: a process makes only one.
inline TAppData& TheAppData() {
    static TAppData* const object = AppData = new TAppData(QStringLiteral("Haldrix"), QString());
    return *object;
}

// Gives AppName another value for one test.
class ScopedAppName {
public:
    explicit ScopedAppName(const QString& Name) : FOld(AppName) { AppName = Name; }
    ~ScopedAppName() { AppName = FOld; }
    ScopedAppName(const ScopedAppName&) = delete;
    ScopedAppName& operator=(const ScopedAppName&) = delete;

private:
    QString FOld;
};
