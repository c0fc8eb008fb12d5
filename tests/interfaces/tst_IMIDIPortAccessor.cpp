/*
 * Pins the IMIDIPortAccessor table: Release opens it at slot 0 with no destructor entries. plugs
 * must return a pointer to a QMap of QUuid to QString, not a map by value.
 */
#include "interfaces/IMIDIPortAccessor.h"

#include "VtableSlot.h"

#include <gtest/gtest.h>

#include <type_traits>

static_assert(!std::has_virtual_destructor<IMIDIPortAccessor>::value, "ended through Release");
static_assert(std::is_same<decltype(std::declval<IMIDIPortAccessor &>().plugs(false)),
                           QMap<QUuid, QString> *>::value,
              "plugs hands out the direction's map");

TEST(InterfaceIMIDIPortAccessor, SlotOrder)
{
    EXPECT_EQ(vtableSlot(&IMIDIPortAccessor::Release), 0);
    EXPECT_EQ(vtableSlot(&IMIDIPortAccessor::portIdentity), 1);
    EXPECT_EQ(vtableSlot(&IMIDIPortAccessor::portName), 2);
    EXPECT_EQ(vtableSlot(&IMIDIPortAccessor::numberOfPlugs), 3);
    EXPECT_EQ(vtableSlot(&IMIDIPortAccessor::plugs), 4);
}
