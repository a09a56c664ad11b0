// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class TfrmLog;

// The log window of the settings tests' application object.
TfrmLog& TheLogWindow();
