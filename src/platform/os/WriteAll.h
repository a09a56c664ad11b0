// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// Writes every byte to `Fd`, going on after short writes and interruptions; false on an error.
bool WriteAll(int Fd, const QByteArray& Bytes);
