#include "backends/desktop/heap.h"

#include <malloc.h>

namespace vm {

void keepLargeBlocksForReuse() {
#if defined(__GLIBC__)
    // Blocks under 32 MB come from the heap, and up to 64 MB freed at its
    // top stay there for the next screen.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace vm
