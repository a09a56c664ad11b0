// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Whether this process runs under a user-mode emulator such as qemu-aarch64: the emulator shows
// the program as the process's executable, while the kernel knows that it runs the emulator.
bool UnderUserModeEmulation();

// Why this process cannot start another program, empty where it can. QEMU's user mode before
// 8.0 refuses the clone with CLONE_PIDFD that QProcess makes once it has found pidfds in the
// host's kernel, so every start fails there.
std::string WhyNoProgramStarts();
