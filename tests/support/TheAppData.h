// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppData.h"
#include "log/LogWindow.h"

#include <utility>

// The application object with its log window in reach of the tests.
class TestAppData : public TAppData {
public:
    using TAppData::TAppData;
    TfrmLog* LogWindow() const { return frmLog; }
    quint32 CopyData() const { return CopyDataID; }
    // Frees the log window, as the destructor does, and hands back a way to make a new one.
    void FreeLogWindow() { delete std::exchange(frmLog, nullptr); }
    void NewLogWindow() { frmLog = new TfrmLog(nullptr); }
};

// The test program's application object, made on first use: a process makes only one.
inline TestAppData& TheAppData() {
    static TestAppData* const object = [] {
        auto* made = new TestAppData(QStringLiteral("Haldrix"), QString());
        AppData = made;
        return made;
    }();
    return *object;
}
