// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Gives every thread of the process the highest ordinary priority it may take: the lowest nice
// value that RLIMIT_NICE or the CAP_SYS_NICE capability allows, never lower than what a thread
// has already. Never a real-time policy: spinning threads under one starve the machine.
// Returns the nice value the calling thread ends with.
int RaiseToHighestOrdinaryPriority();
