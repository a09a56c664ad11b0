// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QTemporaryDir;

// Points HOME and the XDG folders into `Home`, so that nothing run afterwards touches the user's
// files; the runtime folder is made private as the desktop makes it.
void UseThrowAwayHome(const QTemporaryDir& Home);
