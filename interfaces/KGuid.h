// K_GUID: the 16-byte identifier of every interface, class, add-on and MIDI port.
// The bytes are held in the order of the identifier's textual form on every
// processor, so a K_GUID is exchanged with plug-in services as its raw 16 bytes.
#pragma once

#include <cstdint>
#include <cstring>

struct K_GUID
{
    uint8_t bytes[16];

    constexpr K_GUID() : bytes{} {}

    // Built from the eleven parts of the textual form; the three leading parts
    // are stored most significant byte first.
    constexpr K_GUID(uint32_t l, uint16_t w1, uint16_t w2,
                     uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4,
                     uint8_t b5, uint8_t b6, uint8_t b7, uint8_t b8)
        : bytes{uint8_t(l >> 24), uint8_t(l >> 16), uint8_t(l >> 8), uint8_t(l),
                uint8_t(w1 >> 8), uint8_t(w1), uint8_t(w2 >> 8), uint8_t(w2),
                b1, b2, b3, b4, b5, b6, b7, b8}
    {
    }

    static K_GUID fromBytes(const void *sixteen)
    {
        K_GUID g;
        std::memcpy(g.bytes, sixteen, 16);
        return g;
    }

    bool isNull() const
    {
        for (uint8_t b : bytes)
            if (b)
                return false;
        return true;
    }

    friend bool operator==(const K_GUID &a, const K_GUID &b) { return std::memcmp(a.bytes, b.bytes, 16) == 0; }
    friend bool operator!=(const K_GUID &a, const K_GUID &b) { return !(a == b); }
    friend bool operator<(const K_GUID &a, const K_GUID &b) { return std::memcmp(a.bytes, b.bytes, 16) < 0; }
};

static_assert(sizeof(K_GUID) == 16, "K_GUID is exchanged as 16 raw bytes");
