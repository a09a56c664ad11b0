// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The edge of its parent that a control docks to.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
