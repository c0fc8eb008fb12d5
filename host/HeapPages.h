// The editor builds its memory image and its window in its first quarter
// second: tens of thousands of allocations, each new 4 kB page of the heap
// a page fault. Where the system gives transparent huge pages on request,
// the heap is asked for them, which takes thousands of faults off the start.
#pragma once

namespace HeapPages
{
// Called first in main, on the main thread, before other threads allocate.
// Does nothing where huge pages are not offered on request, with another
// allocator than the C library's, or under a sanitizer. Returns whether the
// heap was asked for huge pages.
bool preferHugePages();
} // namespace HeapPages
