// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/TheAppData.h"

// The single-instance name of the test program's application object, the one the serving peer
// is given.
inline const QString InstanceClassName = QStringLiteral("Haldrix");
