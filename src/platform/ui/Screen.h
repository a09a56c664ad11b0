// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>

// Sizes of the primary screen and of the virtual desktop that spans all monitors.
namespace Screen {
QSize PrimarySize();
QSize DesktopSize();
} // namespace Screen
