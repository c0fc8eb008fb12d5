/*
 * Checks the shape of TMIDIProxyInOut. It must be abstract, be deletable through its own pointer
 * and derive from TMIDIReaderRefConInterface. Its vtable must put read at 0, and write through
 * receiveChannelMessages at 3 to 7.
 */
#include "interfaces/TMIDIProxyInOut.h"

#include "VtableSlot.h"

#include <gtest/gtest.h>

#include <type_traits>

static_assert(std::is_abstract<TMIDIProxyInOut>::value, "pure interface");
static_assert(std::has_virtual_destructor<TMIDIProxyInOut>::value,
              "the owner deletes proxies through this interface");
static_assert(std::is_base_of<TMIDIReaderRefConInterface, TMIDIProxyInOut>::value,
              "a proxy is a reader");

TEST(InterfaceTMIDIProxyInOut, SlotOrder)
{
    // read, the destructor's two entries, then the proxy's own operations.
    EXPECT_EQ(vtableSlot(&TMIDIReaderRefConInterface::read), 0);
    EXPECT_EQ(vtableSlot(&TMIDIProxyInOut::write), 3);
    EXPECT_EQ(vtableSlot(&TMIDIProxyInOut::portIdentity), 4);
    EXPECT_EQ(vtableSlot(&TMIDIProxyInOut::selectPorts), 5);
    EXPECT_EQ(vtableSlot(&TMIDIProxyInOut::setReceiveChannelMessages), 6);
    EXPECT_EQ(vtableSlot(&TMIDIProxyInOut::receiveChannelMessages), 7);
}
