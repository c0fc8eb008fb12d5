// Slot index of a virtual member function, read from its pointer-to-member
// representation (Itanium C++ ABI: the pointer field holds 1 + the byte offset
// into the vtable). The interfaces are called by position across libraries, so
// the tests pin the position of each operation.
#pragma once

#include <cstddef>
#include <cstring>

template <typename PMF>
std::ptrdiff_t vtableSlot(PMF pmf)
{
    static_assert(sizeof(PMF) == 2 * sizeof(std::ptrdiff_t), "Itanium member function pointer");
    std::ptrdiff_t raw[2];
    std::memcpy(raw, &pmf, sizeof raw);
    if ((raw[0] & 1) == 0)
        return -1;  // not virtual
    return (raw[0] - 1) / std::ptrdiff_t(sizeof(void *));
}
