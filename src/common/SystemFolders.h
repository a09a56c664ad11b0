// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The shell folders the program asks for, by their classic numbers.
enum : int {
    CSIDL_PERSONAL = 0x0005,       // the user's documents
    CSIDL_APPDATA = 0x001a,        // the user's configuration
    CSIDL_COMMON_APPDATA = 0x0023, // data of all users
    CSIDL_SYSTEM = 0x0025,         // the system's programs
};

// Each folder ends with the delimiter; empty when unknown, or when `ForceDir` cannot make it.
QString GetSpecialFolder(int CSIDL, bool ForceDir);
QString GetMyDocuments();
QString GetTempFolder();
QString GetSystemDir();
// The desktop's own system monitor, else the first one installed on PATH; with none installed,
// the path where the usual one would be, so that starting it reports the missing program.
QString GetTaskManager();
