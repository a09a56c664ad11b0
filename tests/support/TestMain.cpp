// SPDX-License-Identifier: GPL-3.0-or-later
#include "load/kinds/MemoryBlock.h"
#include "platform/ui/DialogService.h"
#include "support/MessageBoxRecorder.h"
#include "support/ThrowAwayHome.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Every test program runs on Qt's offscreen platform, in a throw-away home, and no test can
// ever open a modal box or dialog: an unexpected one fails the test that caused it.
// The one screen is 1920 by 1080 at 96 dpi, so placements and measures are the same everywhere.
int main(int argc, char* argv[]) {
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    const QString screens = home.filePath("screens.json");
    QFile config(screens);
    if (!config.open(QIODevice::WriteOnly))
        return 2;
    config.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1920, "height": 1080,
                     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.toUtf8());
    UseThrowAwayHome(home);
    // The rotation runs the memory kind too: a few MiB, not a quarter of the machine's memory in
    // every test program at once.
    MemoryBlock::SetBufferBytes(std::uint64_t(4) << 20);

    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    MessageBoxRecorder unexpectedBoxes(MessageBoxRecorder::FailOnBox);
    SetDialogHandler([](TComponent*) {
        ADD_FAILURE() << "unexpected modal dialog";
        return false;
    });
    return RUN_ALL_TESTS();
}
