// For targets whose inputs are files of half a megabyte: AddressSanitizer
// clears the shadow of every large allocation by mapping it afresh, and the
// mapping flushes the address translations of every core the process ran
// on, which cost such a target most of its time. Clearing it in place finds
// the same faults. Options given in ASAN_OPTIONS still win. Include in one
// source file of the target only.
#pragma once

extern "C" const char *__asan_default_options()
{
    return "clear_shadow_mmap_threshold=67108864";
}
