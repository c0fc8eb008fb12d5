#include "interfaces/TMIDIProxyInOut.h"

#include <gtest/gtest.h>

#include <type_traits>

static_assert(std::is_abstract<TMIDIReaderRefConInterface>::value, "pure interface");
static_assert(std::is_abstract<TMIDIProxyInOut>::value, "pure interface");
static_assert(std::has_virtual_destructor<TMIDIProxyInOut>::value,
              "the owner deletes proxies through this interface");
static_assert(std::is_base_of<TMIDIReaderRefConInterface, TMIDIProxyInOut>::value,
              "a proxy is a reader");

namespace {
// A minimal proxy: proves the interface can be implemented as declared and that
// a reader pointer reaches the proxy's read.
class RecordingProxy : public TMIDIProxyInOut
{
public:
    int read(int count, const void *, bool sysEx, bool) override { lastSysEx = sysEx; return count; }
    int write(int, const void *) override { return 1; }
    QUuid portIdentity(int direction) const override { return direction == 0 || direction == 1 ? ids[direction] : QUuid(); }
    KRESULT selectPorts(const QUuid in[2], int) override { ids[0] = in[0]; ids[1] = in[1]; return KResult::Ok; }
    void setReceiveChannelMessages(bool on) override { channel = on; }
    bool receiveChannelMessages() const override { return channel; }

    QUuid ids[2];
    bool channel = false;
    bool lastSysEx = false;
};
} // namespace

TEST(InterfaceTMIDIProxyInOut, ReaderDispatchReachesProxy)
{
    RecordingProxy proxy;
    TMIDIReaderRefConInterface *reader = &proxy;
    const unsigned char msg[] = {0x43, 0x10, 0xF7};
    EXPECT_EQ(reader->read(3, msg, true, false), 3);
    EXPECT_TRUE(proxy.lastSysEx);

    const QUuid ids[2] = {QUuid::createUuid(), QUuid::createUuid()};
    TMIDIProxyInOut *p = &proxy;
    EXPECT_EQ(p->selectPorts(ids, 0), KResult::Ok);
    EXPECT_EQ(p->portIdentity(1), ids[1]);
    EXPECT_TRUE(p->portIdentity(2).isNull());
}
