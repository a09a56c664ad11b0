/*
 * Asks the allocator to keep no spare space atop the heap.
 */
#include "platform/os/HeapPages.h"

#include <malloc.h>

void ReturnFreeHeapPages() {
    malloc_trim(0);
}
