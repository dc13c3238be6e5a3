#pragma once

namespace kestrune {

// The allocator's part in "a new project gives back what the old one held" (glibc's; with any
// other allocator both do nothing).
struct ProcessHeap {
    // Every thread allocates from the one main heap. glibc gives each thread that allocates a
    // heap of its own (up to eight per core), and what is free at the end of such a heap (the
    // buffers of a plan or a picture made on a worker, once they were freed) stays with the
    // process for good: giveBack() never reaches it. Call first thing in main(), before any
    // thread starts (a thread keeps the heap it was given).
    static void shareOne();
    // Hands the heap's free pages back to the system. A few milliseconds after a project (one
    // system call per free piece that holds a whole page), so never per edit.
    static void giveBack();
};

} // namespace kestrune
