// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QWidget;

// Runs `Work` on the GUI thread once the shown `Window` has drawn its first frame: start-up work
// that the user need not wait for.
void AfterFirstFrame(QWidget& Window, std::function<void()> Work);
