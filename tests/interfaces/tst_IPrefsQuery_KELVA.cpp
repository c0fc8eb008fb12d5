/*
 * Fixes the binary shape of IPrefsQuery_KELVA at build and test time. It must have a virtual
 * destructor, and its eight methods must sit at vtable indices 0 to 7 in declaration order, from
 * getProperty first to readUIPrefsFromStream last.
 */
#include "interfaces/IPrefsQuery_KELVA.h"

#include "VtableSlot.h"

#include <gtest/gtest.h>

#include <type_traits>

static_assert(std::has_virtual_destructor<IPrefsQuery_KELVA>::value, "the owner deletes it");

TEST(InterfaceIPrefsQuery, SlotOrderThenDestructor)
{
    EXPECT_EQ(vtableSlot(&IPrefsQuery_KELVA::getProperty), 0);
    EXPECT_EQ(vtableSlot(&IPrefsQuery_KELVA::getGUID), 1);
    EXPECT_EQ(vtableSlot(&IPrefsQuery_KELVA::setProperty), 2);
    EXPECT_EQ(vtableSlot(&IPrefsQuery_KELVA::getClientInfo), 3);
    EXPECT_EQ(vtableSlot(&IPrefsQuery_KELVA::writeToStream), 4);
    EXPECT_EQ(vtableSlot(&IPrefsQuery_KELVA::readFromStream), 5);
    EXPECT_EQ(vtableSlot(&IPrefsQuery_KELVA::writeUIPrefsToStream), 6);
    EXPECT_EQ(vtableSlot(&IPrefsQuery_KELVA::readUIPrefsFromStream), 7);
}
