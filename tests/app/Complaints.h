// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/os/Exceptions.h"

#include <QDir>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

// A process constructs its application object once, so each construction runs in a fresh
// process: the death-test child. It lists what went wrong on its error output and exits with 0
// only when nothing did.
class Complaints {
public:
    void Expect(bool Holds, const QString& What) {
        if (!Holds)
            FList << What;
    }
    template <class Call> QString ErrorOf(Call call) {
        try {
            call();
        } catch (const Exception& e) {
            return e.Message();
        }
        return "<no exception>";
    }
    // The child never returns to the test main, so it removes its throw-away home itself.
    [[noreturn]] void Exit() const {
        const QString home = qEnvironmentVariable("HOME");
        if (home.startsWith(QDir::tempPath() + "/"))
            QDir(home).removeRecursively();
        std::fputs(qPrintable(FList.join('\n')), stderr);
        std::fflush(stderr);
        std::_Exit(FList.isEmpty() ? 0 : 1);
    }

private:
    QStringList FList;
};
