#include "KestruneLaser/Store/ProcessHeap.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using kestrune::ProcessHeap;

namespace {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
constexpr bool glibcAllocator = true;
#else
constexpr bool glibcAllocator = false; // the sanitizer's allocator has neither heaps per thread nor a trim
#endif

// Resident memory of this process, bytes.
long resident()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long residentPages = 0;
    statm >> pages >> residentPages;
    return residentPages * sysconf(_SC_PAGESIZE);
}

#ifdef __GLIBC__
// How many heaps the allocator keeps, as malloc_info reports them.
int heaps()
{
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    malloc_info(0, stream);
    std::fclose(stream);
    int count = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
        ++count;
    std::free(text);
    return count;
}
#endif

} // namespace

// In a process of its own, which has made no thread yet, as the studio's main() does it.
TEST(ProcessHeapTest, ThreadsAllocateFromTheOneHeap)
{
    if (!glibcAllocator)
        GTEST_SKIP() << "not glibc's allocator";
#ifdef __GLIBC__
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ProcessHeap::shareOne();
            const int before = heaps();
            // Two threads allocating at the same time: without the sharing, each gets a heap.
            std::vector<std::thread> threads;
            for (int index = 0; index < 2; ++index) {
                threads.emplace_back([] {
                    std::vector<std::unique_ptr<char[]>> blocks;
                    for (int block = 0; block < 1000; ++block)
                        blocks.push_back(std::make_unique<char[]>(4000));
                });
            }
            for (auto& thread : threads)
                thread.join();
            std::fprintf(stderr, "heaps %d then %d\n", before, heaps());
            std::exit(heaps() == before ? 0 : 1);
        },
        testing::ExitedWithCode(0), "heaps");
#endif
}

// Free pages amid the heap (what a replaced project leaves between blocks still in use) go back
// to the system.
TEST(ProcessHeapTest, GiveBackReturnsTheFreePages)
{
    if (!glibcAllocator)
        GTEST_SKIP() << "not glibc's allocator";
    constexpr std::size_t blockBytes = 64 << 10; // below the allocator's own mapping threshold
    constexpr int blocks = 256;
    std::vector<char*> allocated;
    for (int index = 0; index < blocks; ++index) {
        allocated.push_back(static_cast<char*>(std::malloc(blockBytes)));
        std::memset(allocated.back(), 1, blockBytes);
    }
    // Every other block goes: 8 MiB free in pieces that the heap cannot hand back by shrinking.
    for (int index = 1; index < blocks; index += 2)
        std::free(allocated[static_cast<std::size_t>(index)]);
    const long before = resident();
    ProcessHeap::giveBack();
    const long returned = before - resident();
    for (int index = 0; index < blocks; index += 2)
        std::free(allocated[static_cast<std::size_t>(index)]);
    EXPECT_GT(returned, static_cast<long>(blocks / 2 * blockBytes / 2));
}
