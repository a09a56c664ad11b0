// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// A second instance's main window restores the place the first one saved and would open exactly
// on top of it, as if nothing had happened: the instance that starts it tells it where it
// stands, and the new window lands a title bar's height down and right of it.

// Starts this program again, telling it where `Opener` stands; false where the shell refused.
bool StartInstanceBeside(const QWidget& Opener);
// Moves `Window` beside the window that started this program, if one did; only the first
// window asks, and only once.
void PlaceBesideOpener(QWidget& Window);
// Where a window of `Size` goes beside one at `Opener`: `Step` down and right, or up and left
// where that would leave `Area`; within `Area` as far as it fits.
QPoint BesideOpener(QPoint Opener, QSize Size, const QRect& Area, int Step);
