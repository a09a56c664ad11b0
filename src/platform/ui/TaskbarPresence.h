// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// Asks the window system to leave `Window` out of the taskbar. Only X11 has a hint for this
// (_NET_WM_STATE_SKIP_TASKBAR); false where the window system offers none, as on Wayland.
bool SkipTaskbar(QWidget* Window);
