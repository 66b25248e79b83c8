#include "heapsettings.h"

// Any C library header defines __GLIBC__ where glibc is the library.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Platform {

void keepLargeBlocksApart()
{
#if defined(__GLIBC__)
    // The library's own starting value; set at all, it stays where it is.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

} // namespace Platform
