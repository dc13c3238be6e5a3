// The helper program that decodes one image file for the studio, in a process of its own under
// hard limits: the file's bytes on standard input, once a byte on descriptor 3 says they are there,
// the pixels on standard output (see LaserCore/Artwork/ImageDecoder.hpp).

#include "LaserCore/Artwork/ImageDecoder.hpp"

#include <unistd.h>

#ifdef __SANITIZE_ADDRESS__
// Under AddressSanitizer the memory limit is the sanitizer's: its shadow reservations leave no
// room for one on the address space. The helper's leaks die with it; a failed allocation is a
// refusal, as in the plain build.
extern "C" const char* __asan_default_options()
{
    return "hard_rss_limit_mb=1024:allocator_may_return_null=1:detect_leaks=0:abort_on_error=1";
}
#endif

int main()
{
    constexpr int start = 3; // the studio's word that the input is there
    return laser::ImageDecoder::serve(STDIN_FILENO, start, STDOUT_FILENO);
}
