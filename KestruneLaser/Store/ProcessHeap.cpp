#include "KestruneLaser/Store/ProcessHeap.hpp"

#include <cstdlib> // says which C library this is (__GLIBC__)

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kestrune {

void ProcessHeap::shareOne()
{
#ifdef __GLIBC__
    // The threads that allocate are few (the window, two to four workers), and a worker spends
    // its time computing, not in malloc: they share one lock without a measurable cost.
    mallopt(M_ARENA_MAX, 1);
#endif
}

void ProcessHeap::giveBack()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace kestrune
