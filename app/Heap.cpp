#include "Heap.h"

#include <malloc.h>

// Every edit of a very long line makes Qt's text engine free and allocate that line's arrays
// anew, several megabytes each. With glibc's starting limits, a block that size is mapped and
// unmapped or trimmed at every keystroke, and faulting it back in costs more than the edit. The
// limits are the ones glibc moves to by itself once a block of 32 MiB has been freed (its own
// ceiling for mapped blocks, and twice that for the free top of the heap): set from the start,
// they no longer depend on what the user happened to do first.
void KeepFreedMemoryForReuse() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}
