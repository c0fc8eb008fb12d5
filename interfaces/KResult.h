// Result codes of every interface operation. Results are 32-bit on every
// platform; "negative" means the 32-bit value is negative.
#pragma once

#include <cstdint>

typedef int32_t KRESULT;

namespace KResult {
constexpr KRESULT Ok = 0;
constexpr KRESULT False = 1;                          // handled, nothing done
constexpr KRESULT NotImplemented = int32_t(0x80000001);
constexpr KRESULT OutOfMemory = int32_t(0x80000002);
constexpr KRESULT InvalidArg = int32_t(0x80000003);
constexpr KRESULT NoInterface = int32_t(0x80000004);
constexpr KRESULT Aborted = int32_t(0x80000007);
constexpr KRESULT Fail = int32_t(0x80000008);         // also the "no" of yes/no queries
constexpr KRESULT Unexpected = int32_t(0x8000FFFF);
constexpr KRESULT Timeout = 1460;
constexpr KRESULT Cancelled = 1223;

constexpr bool failed(KRESULT r) { return r < 0; }
constexpr bool succeeded(KRESULT r) { return r >= 0; }
} // namespace KResult
