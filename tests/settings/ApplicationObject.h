#pragma once

class TfrmLog;

// The log window of the settings tests' application object.
TfrmLog& TheLogWindow();
