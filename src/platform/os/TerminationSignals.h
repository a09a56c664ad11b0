// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

// The signals that ask a program to end: SIGTERM (kill), SIGINT (Ctrl+C in its terminal) and
// SIGHUP (its session ended). The first one ends the program through its normal path, from
// its event loop; a second one while it closes ends the process at once, as that signal does
// by default. A signal the program was started ignoring (nohup, a background job) stays
// ignored.
namespace TerminationSignals {

// Holds the signals back in the calling thread, and so in every thread it starts later: call
// it first in main, before any thread exists.
void Hold();

// Once the calling thread's event loop runs, the first held signal calls OnFirst with its
// number on this thread. Needs the QCoreApplication; call it once, from the thread that
// called Hold.
void Watch(std::function<void(int Signal)> OnFirst);

} // namespace TerminationSignals
