// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/HeapPages.h"

#include <malloc.h>

// Asks glibc to release free heap memory, with no extra padding kept at the top.
void ReturnFreeHeapPages() {
    malloc_trim(0);
}
