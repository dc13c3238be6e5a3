#include "KestruneLaser/Store/ProcessHeap.hpp"

#include <cstdlib> // says which C library this is (__GLIBC__)

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kestrune {

void ProcessHeap::shareOne()
{
#ifdef __GLIBC__
    // The threads that allocate are few (the window and the pool's workers), a worker spends its
    // time computing rather than in malloc, and small blocks come from each thread's own cache
    // without the lock: sharing costs nothing measurable (plan, preview, tracing, project open).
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
