// The identifier every COM-style object answers: 00000000-0000-0000-C000-000000000046.
// Host and plug-in services compare it as these 16 raw bytes.
#pragma once

#include "interfaces/KGuid.h"

#include <cstdint>

constexpr uint8_t kIID_IUnknown_bytes[16] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

inline K_GUID IID_IUnknown()
{
    return K_GUID::fromBytes(kIID_IUnknown_bytes);
}
