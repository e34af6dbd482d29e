/*
 * Releases free dense regions everywhere, and trims the C heap only under glibc.
 */
#include "platform/core/SpareMemory.h"

#include "platform/core/DenseMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zav::memory {

void releaseSpareMemory()
{
    releaseFreeDenseRegions();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace zav::memory
