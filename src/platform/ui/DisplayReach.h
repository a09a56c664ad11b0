// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcessEnvironment>
#include <QStringList>

// Whether the window system that Qt would pick for a program started with `Arguments` (the
// whole argument vector) in `Environment` accepts a connection, asked before any application
// object exists: Qt aborts the program when it cannot reach one. Platforms that need no server
// (offscreen, minimal, a frame buffer) always count as reachable.
bool IsDisplayReachable(const QStringList& Arguments, const QProcessEnvironment& Environment);
