// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The address behind the window's "More similar tools" link.
QString HomePageAddress();
