/*
 * Guards the raw layout of the MP record structs, which are copied as bytes. Trait checks require
 * trivially copyable, standard-layout types. The tests pin the offset of the channel data, the
 * byte that holds the pending flag, and the bytes of the ports-changed identifier.
 */
#include "interfaces/MPRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable<tagMPEVENT>::value, "events are copied as 56 raw bytes");
static_assert(std::is_standard_layout<tagMPEVENT>::value, "fixed layout");
static_assert(std::is_standard_layout<tagMPPORTENTRY>::value, "fixed layout");
static_assert(std::is_standard_layout<tagMPQSTATUS>::value, "fixed layout");

TEST(InterfaceMPRecords, ChannelDataBytesStartAtOffset40)
{
    tagMPEVENT e;
    // Zeroing first makes every byte except the written ones predictable, so the raw reads can
    // only match the data field.
    std::memset(&e, 0, sizeof e);
    e.data.bytes[0] = 0x3C;
    e.data.bytes[1] = 0x64;
    const unsigned char *raw = reinterpret_cast<const unsigned char *>(&e);
    EXPECT_EQ(raw[40], 0x3C);
    EXPECT_EQ(raw[41], 0x64);
}

TEST(InterfaceMPRecords, PendingBitIsByte24)
{
    tagMPQSTATUS s;
    std::memset(&s, 0, sizeof s);
    s.flags = MPQStatus::EventsPending;
    EXPECT_EQ(reinterpret_cast<const unsigned char *>(&s)[24], 0x40);
}

TEST(InterfaceMPRecords, PortsChangedIdentifierBytes)
{
    const K_GUID expected(0x9DD48DE6, 0x9F3F, 0x4E80, 0xBC, 0xB5, 0x44, 0x82, 0xA5, 0xB5, 0x24, 0x0A);
    EXPECT_EQ(MPMSG_PortsChanged(), expected);
}
