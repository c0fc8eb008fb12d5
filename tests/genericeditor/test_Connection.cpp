// MPConnect and MPDisconnect against the fake host and service, and the
// notices that come through the advised sink.
#include "ComponentFixture.h"

#include <QThread>

#include <thread>

using namespace ComponentFixture;

namespace {

// Adds nothing to the fixture; it only groups the connection tests under their own name.
class Connection : public ComponentFixture::Test
{
};

TEST_F(Connection, RefusesMissingClientOrFlagsAndHoldsNothing)
{
    // Set to 0xFF beforehand, so the test shows that a refused call leaves the caller's flags
    // untouched.
    uint32_t flags = 0xFF;
    EXPECT_EQ(component->MPConnect(nullptr, &output, 0, 0, &flags), KResult::InvalidArg);
    EXPECT_EQ(flags, 0xFFu);
    EXPECT_EQ(component->MPConnect(&client, &output, 0, 0, nullptr), KResult::InvalidArg);
    // A count of 1 on the client and the output means the refused calls took no reference on
    // either of them.
    EXPECT_EQ(client.refs(), 1);
    EXPECT_EQ(output.refs(), 1);
    EXPECT_EQ(comp->client(), nullptr);
    EXPECT_EQ(factory.m_queries.load(), 0);
}

TEST_F(Connection, ConnectsTwoProxiesToTheServiceAndKeepsOnlyFlag0x40)
{
    uint32_t flags = 0xFF;
    // The caller passes 0xFF; on success the flags are overwritten with 0x40 alone.
    ASSERT_EQ(component->MPConnect(&client, &output, 0, 0, &flags), KResult::Ok);
    EXPECT_EQ(flags, 0x40u);
    EXPECT_EQ(comp->memAPI(), static_cast<IMemAPI *>(&service));
    ASSERT_EQ(comp->numberOfProxies(), 2);
    ASSERT_EQ(service.m_associations.size(), 2);
    // Proxy i is associated at index i, each with its own preferences pointer.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(service.m_associations[i].proxy, comp->inputOutput(i));
        EXPECT_EQ(service.m_associations[i].index, i);
        EXPECT_NE(service.m_associations[i].prefs, nullptr);
    }
    // Indexes outside 0 and 1, above and below, both give null.
    EXPECT_EQ(comp->inputOutput(2), nullptr);
    EXPECT_EQ(comp->inputOutput(-1), nullptr);
    // Each proxy read the host's port lists at once.
    EXPECT_EQ(comp->inputOutput(0)->numberOfPlugs(false), 2);
    EXPECT_EQ(comp->inputOutput(1)->numberOfPlugs(true), 2);
    // The filter is only turned on once the connect has succeeded; the failed-query test below
    // checks that it stays off.
    EXPECT_TRUE(comp->eventFilter()->isEnable());
}

TEST_F(Connection, ASecondConnectDisconnectsFirstAndReusesTheService)
{
    ASSERT_EQ(connect(), KResult::Ok);
    choose(0, kIn1, kOut1);
    // Cleared so that only the port calls made by the second connect are counted.
    client.selector.clear();
    ASSERT_EQ(connect(), KResult::Ok);

    EXPECT_EQ(factory.m_queries.load(), 1) << "the service is obtained once";
    // Two associations from the first connect and four more from the second: entries 2 and 3 take
    // the old proxies off their indexes with a null proxy, and entries 4 and 5 attach the new
    // ones.
    ASSERT_EQ(service.m_associations.size(), 6);
    EXPECT_EQ(service.m_associations[2].proxy, nullptr);
    EXPECT_EQ(service.m_associations[3].proxy, nullptr);
    EXPECT_EQ(service.m_associations[4].proxy, comp->inputOutput(0));
    EXPECT_EQ(service.m_associations[5].proxy, comp->inputOutput(1));
    // The old proxy gave its ports back to the host.
    const auto calls = client.selector.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].action, MPPortAction::Release);
    // The output port is given back before the input port.
    EXPECT_EQ(calls[0].port, kOut1);
    EXPECT_EQ(calls[1].port, kIn1);
    // Two advises and one unadvise: the first connect's advise was undone and the second one is
    // still in place.
    EXPECT_EQ(client.point.advises(), 2);
    EXPECT_EQ(client.point.unadvises(), 1);
}

TEST_F(Connection, AFailedServiceQueryIsReturnedAndLeavesTheFilterDisabled)
{
    // The factory's error code reaches the caller unchanged.
    factory.m_refuse = KResult::OutOfMemory;
    EXPECT_EQ(connect(), KResult::OutOfMemory);
    EXPECT_EQ(comp->memAPI(), nullptr);
    EXPECT_EQ(comp->numberOfProxies(), 0);
    EXPECT_FALSE(comp->eventFilter()->isEnable());
    // The client stays held until the next connect or disconnect.
    EXPECT_EQ(comp->client(), &client);
    component->MPDisconnect();
    EXPECT_EQ(comp->client(), nullptr);
}

TEST_F(Connection, ObjectsMadeOnAHostThreadLiveOnTheGuiThread)
{
    KRESULT result = KResult::Fail;
    // Connecting from a thread that is not the GUI thread.
    std::thread host([&] { result = connect(); });
    host.join();
    ASSERT_EQ(result, KResult::Ok);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(comp->inputOutput(i)->thread(), QCoreApplication::instance()->thread());
    // The disconnect also runs off the GUI thread.
    std::thread other([&] { component->MPDisconnect(); });
    other.join();
}

TEST_F(Connection, PortsChangedOnAHostThreadIsAnsweredAtOnceAndReselectsOnTheGuiThread)
{
    ASSERT_EQ(connect(), KResult::Ok);
    choose(0, kIn1, kOut1);
    const int enumerated = client.enumerator.m_calls.load();
    client.selector.clear();
    // The host renumbers its ports; the chosen ones keep their identity.
    client.setPorts(false, {{31, kIn1, QStringLiteral("In One")}});
    client.setPorts(true, {{41, kOut1, QStringLiteral("Out One")}});

    tagMPMSG notice{MPMSG_PortsChanged(), {0, 0}};
    KRESULT answer = KResult::Fail;
    std::thread host([&] { answer = client.point.notify(notice); });
    host.join();
    // From a host thread the notice is only queued and answered False, before any ports are read.
    EXPECT_EQ(answer, KResult::False);
    EXPECT_EQ(client.enumerator.m_calls.load(), enumerated) << "nothing is read on the host's thread";

    // The GUI loop runs until the enumerator has been called at least four more times, which shows
    // the queued rereading has taken place.
    ASSERT_TRUE(FakeHost::processEventsUntil([&] { return client.enumerator.m_calls.load() >= enumerated + 4; }));
    TInputOutput_KELVA *proxy = comp->inputOutput(0);
    EXPECT_EQ(proxy->inputHandle(), 31u);
    EXPECT_EQ(proxy->outputHandle(), 41u);
    EXPECT_TRUE(proxy->choice(1).selected);
    EXPECT_TRUE(client.selector.calls().isEmpty()) << "the same ports need no new selection";

    // On the GUI thread the notice is handled at once.
    EXPECT_EQ(client.point.notify(notice), KResult::Ok);
}

TEST_F(Connection, OtherNoticesGoToTheService)
{
    const tagMPMSG other{K_GUID(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), {0, 0}};
    auto *sink = comp->notificationSink();
    // Without a service, any other notice answers False, and so does a ports-changed notice while
    // there are no proxies.
    EXPECT_EQ(sink->MPNotify(other), KResult::False) << "no service yet";
    EXPECT_EQ(sink->MPNotify({MPMSG_PortsChanged(), {0, 0}}), KResult::False) << "no proxies yet";
    ASSERT_EQ(connect(), KResult::Ok);
    // Once connected, the notice goes to the fake service, whose answer of 7 reaches the caller
    // unchanged and adds one to its notice count.
    EXPECT_EQ(sink->MPNotify(other), 7);
    EXPECT_EQ(service.m_notices.load(), 1);
}

} // namespace
