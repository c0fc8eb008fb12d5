/*
 * Pins the operation order of IClientServices, whose callers reach each operation by its position
 * in the table.
 */
#include "interfaces/IClientServices.h"

#include "VtableSlot.h"

#include <gtest/gtest.h>

#include <type_traits>

// With no IKUnknown base, nothing comes before CS_mainWidget, so it must take slot 0.
static_assert(!std::is_base_of<IKUnknown, IClientServices>::value, "no reference counting");

// The array lists all 17 operations in declaration order, and the loop requires each to sit at its
// own index, 0 to 16. An operation inserted or moved shifts every entry after it and fails each of
// those expectations.
TEST(InterfaceIClientServices, SeventeenSlotsInOrder)
{
    const std::ptrdiff_t positions[] = {
        vtableSlot(&IClientServices::CS_mainWidget),
        vtableSlot(&IClientServices::CS_modulePath),
        vtableSlot(&IClientServices::CS_iUnk),
        vtableSlot(&IClientServices::CS_isEditorOpened),
        vtableSlot(&IClientServices::CS_reparent),
        vtableSlot(&IClientServices::CS_openEditor),
        vtableSlot(&IClientServices::CS_closeEditor),
        vtableSlot(&IClientServices::CS_reopenDefaultEditors),
        vtableSlot(&IClientServices::CS_menuObject),
        vtableSlot(&IClientServices::CS_menuObjectFromID),
        vtableSlot(&IClientServices::CS_activeWindow),
        vtableSlot(&IClientServices::CS_updatePortInformation),
        vtableSlot(&IClientServices::CS_closeParent),
        vtableSlot(&IClientServices::CS_showHelp),
        vtableSlot(&IClientServices::CS_saveViaStream),
        vtableSlot(&IClientServices::CS_loadViaStream),
        vtableSlot(&IClientServices::CS_compInitialize),
    };
    for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(std::size(positions)); ++i)
        EXPECT_EQ(positions[i], i);
}
