#include "host/HeapPages.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

// A sanitizer's allocator is not the C library's: its heap is left alone.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KELVA_HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KELVA_HEAP_SANITIZED 1
#endif
#endif

#if defined(__GLIBC__) && !defined(KELVA_HEAP_SANITIZED)
namespace {

// Reads the first line of a small system file; false when there is none.
bool readLine(const char *path, char *line, int size)
{
    FILE *f = std::fopen(path, "r");
    if (!f)
        return false;
    const bool ok = std::fgets(line, size, f) != nullptr;
    std::fclose(f);
    return ok;
}

} // namespace
#endif

namespace HeapPages {

bool preferHugePages()
{
#if !defined(__GLIBC__) || defined(KELVA_HEAP_SANITIZED)
    return false;
#else
    // "always [madvise] never": huge pages are given to regions that ask.
    // With "always" the heap gets them anyway once it grows in large steps.
    char mode[128] = {};
    if (!readLine("/sys/kernel/mm/transparent_hugepage/enabled", mode, sizeof mode)
        || (!std::strstr(mode, "[madvise]") && !std::strstr(mode, "[always]")))
        return false;
    char sizeText[32] = {};
    std::size_t huge = 2u << 20;
    if (readLine("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", sizeText, sizeof sizeText)) {
        const unsigned long long v = std::strtoull(sizeText, nullptr, 10);
        if (v >= 4096 && v <= (1ull << 30) && (v & (v - 1)) == 0)
            huge = std::size_t(v);
    }

    // The heap grows by a reserve that covers the start, and what is freed
    // stays in it: given back, the pages would be faulted in afresh. Images
    // and other large buffers are taken from the heap too, not mapped and
    // faulted anew each time.
    constexpr std::size_t kReserve = 64u << 20;
    if (mallopt(M_TRIM_THRESHOLD, int(2 * kReserve)) == 0 || mallopt(M_TOP_PAD, int(kReserve)) == 0
        || mallopt(M_MMAP_THRESHOLD, int(kReserve / 2)) == 0)
        return false;

    // The next growth of the heap takes the reserve: blocks of 64 kB are
    // taken until the break moves (the free top of the heap is far less than
    // 4 MB this early) and given back. An allocator that does not grow the
    // heap by the break leaves it unmoved, and nothing is asked.
    char *const before = static_cast<char *>(sbrk(0));
    void *held[64];
    int count = 0;
    while (count < 64 && static_cast<char *>(sbrk(0)) == before) {
        held[count] = std::malloc(64u << 10);
        if (!held[count])
            break;
        ++count;
    }
    char *const end = static_cast<char *>(sbrk(0));
    for (int i = 0; i < count; ++i)
        std::free(held[i]);
    // Later growth keeps to whole huge pages.
    mallopt(M_TOP_PAD, int(huge));
    if (before == reinterpret_cast<char *>(-1) || end <= before)
        return false;
    const std::uintptr_t mask = std::uintptr_t(huge) - 1;
    char *const from = reinterpret_cast<char *>((reinterpret_cast<std::uintptr_t>(before) + mask) & ~mask);
    if (end - from < std::ptrdiff_t(huge))
        return false;
    return madvise(from, std::size_t(end - from) & ~mask, MADV_HUGEPAGE) == 0;
#endif
}

} // namespace HeapPages
