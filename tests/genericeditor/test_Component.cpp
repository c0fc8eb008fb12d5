// The component as the host makes it: the factory, the aggregate's answers
// to queries and where their references land, and the end of its life.
#include "ComponentFixture.h"

#include "genericeditor/TComFrame.h"

#include <thread>

using namespace ComponentFixture;

namespace {

// Each row pairs an interface identifier with its name, which SCOPED_TRACE prints so that a
// failing query says which interface it was.
struct Query
{
    const char *name;
    K_GUID iid;
};

// The fake service factory is installed both as the current one and as the component's MemAPI
// factory, so its reference count shows whether a component took hold of it; both globals are
// reset at the end so later tests never see this local factory.
TEST(ComponentFactory, MakesTheComponentOnlyForItsType)
{
    FakeHost::ServiceFactory factory;
    FakeHost::ServiceFactory::current() = &factory;
    CompIMPInitialise_KELVA::setMemAPIFactory(&FakeHost::ServiceFactory::make);

    const K_GUID others[] = {IID_IUnknown(), IID_IMPEventFilter(), IID_IMemAPI(), K_GUID()};
    // Each refused type, like the null type pointer after the loop, must return null without
    // making a component.
    for (const K_GUID &type : others) {
        KCF::UUID t = KCF::UUIDCreateFromUUIDBytes(type.bytes);
        EXPECT_EQ(MacLoaderFactory(nullptr, &t), nullptr);
    }
    EXPECT_EQ(MacLoaderFactory(nullptr, nullptr), nullptr);
    EXPECT_EQ(CompIMPInitialise_KELVA::instances(), 0);
    // One is the count the factory has before any component exists, and it falls back to one once
    // the component is released.
    EXPECT_EQ(factory.refs(), 1) << "a refused type makes nothing, not even the service factory";

    IMPInitialise *component = makeComponent();
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(CompIMPInitialise_KELVA::instances(), 1);
    // The caller's reference from the factory is the only one the component starts with.
    EXPECT_EQ(static_cast<CompIMPInitialise_KELVA *>(component)->refCount(), 1);
    EXPECT_EQ(factory.refs(), 2) << "the component holds the service factory";
    EXPECT_EQ(factory.m_queries.load(), 0) << "no service before MPConnect";
    // Release returns the count that remains; reaching zero destroys the component and drops its
    // hold on the service factory.
    EXPECT_EQ(component->Release(), 0u);
    EXPECT_EQ(CompIMPInitialise_KELVA::instances(), 0);
    EXPECT_EQ(factory.refs(), 1);

    CompIMPInitialise_KELVA::setMemAPIFactory(nullptr);
    FakeHost::ServiceFactory::current() = nullptr;
}

// Adds nothing to the fixture; it only groups the aggregate tests under their own name.
class Aggregate : public ComponentFixture::Test
{
};

TEST_F(Aggregate, EveryHostInterfaceIsAnsweredAndCountedOnTheComponent)
{
    const Query queries[] = {
        {"IUnknown", IID_IUnknown()},
        {"IMPInitialise", IID_IMPInitialise()},
        {"IMPServices", IID_IMPServices()},
        {"IMPEventFilter", IID_IMPEventFilter()},
        {"IPersistStream", IID_IPersistStream()},
        {"IMPNotificationSink", IID_IMPNotificationSink()},
        {"ISpecifyPropertyPages", IID_ISpecifyPropertyPages()},
    };
    for (const Query &q : queries) {
        SCOPED_TRACE(q.name);
        void *out = nullptr;
        // The fixture holds one reference, so each successful query raises the component's count
        // from 1 to 2, and releasing afterwards brings it back to 1 for the next row.
        ASSERT_EQ(component->QueryInterface(q.iid, &out), KResult::Ok);
        ASSERT_NE(out, nullptr);
        auto *answer = static_cast<IKUnknown *>(out);
        auto *frame = dynamic_cast<TComFrame *>(answer);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(comp->refCount(), 2) << "the reference lands on the component";
        // Only when the answer is the component itself does its own count read 2; a sub-object
        // forwards its references to the component and leaves its own count at 1.
        EXPECT_EQ(frame->refCount(), frame == comp ? 2 : 1) << "a sub-object's own count stays 1";

        // A query through any face reaches the whole aggregate.
        void *again = nullptr;
        ASSERT_EQ(answer->QueryInterface(IID_IMPInitialise(), &again), KResult::Ok);
        EXPECT_EQ(again, static_cast<void *>(component));
        EXPECT_EQ(comp->refCount(), 3);
        static_cast<IKUnknown *>(again)->Release();
        // The inner query raised the count to 3 and its release lowered it to 2, so this release
        // through the sub-object reports 1, the component's count and not the sub-object's.
        EXPECT_EQ(answer->Release(), 1u);
        EXPECT_EQ(frame->refCount(), 1);
    }
}

TEST_F(Aggregate, UnknownIdentifierIsRefusedWithANullPointer)
{
    // An identifier the aggregate does not know; the other three are real interfaces that it still
    // refuses.
    const K_GUID unknown(0x12345678, 0x1234, 0x1234, 1, 2, 3, 4, 5, 6, 7, 8);
    for (const K_GUID &iid : {unknown, IID_IPropertyPage(), IID_IMemAPI(), IID_IMPPortSelector()}) {
        // Filled with a non-null value beforehand, so the test proves that a refusal writes null
        // rather than leaving the old value.
        void *out = reinterpret_cast<void *>(0x1);
        EXPECT_EQ(component->QueryInterface(iid, &out), KResult::NoInterface);
        EXPECT_EQ(out, nullptr);
    }
    // No refused query keeps a reference.
    EXPECT_EQ(comp->refCount(), 1);
    // Results are 32-bit: a refusal is negative as a 32-bit value.
    static_assert(sizeof(KRESULT) == 4, "results are 32-bit");
    EXPECT_LT(KResult::NoInterface, 0);
}

TEST_F(Aggregate, LastReleaseThroughASubObjectEndsTheComponent)
{
    void *out = nullptr;
    // The event filter's reference outlives the fixture's reference; connecting and then
    // disconnecting first makes sure the advise holds none.
    ASSERT_EQ(component->QueryInterface(IID_IMPEventFilter(), &out), KResult::Ok);
    auto *eventFilter = static_cast<IMPEventFilter *>(out);
    ASSERT_EQ(connect(), KResult::Ok);
    component->MPDisconnect();
    // The one reference left is the event filter's, so the component still exists until that last
    // release.
    EXPECT_EQ(component->Release(), 1u);
    component = nullptr;
    EXPECT_EQ(CompIMPInitialise_KELVA::instances(), 1);
    EXPECT_EQ(eventFilter->Release(), 0u);
    EXPECT_EQ(CompIMPInitialise_KELVA::instances(), 0);
}

TEST_F(Aggregate, LastReleaseOnAHostThreadEndsTheComponentOnTheGuiThread)
{
    ASSERT_EQ(connect(), KResult::Ok);
    std::atomic<bool> returned{false};
    std::thread host([&] {
        component->MPDisconnect();
        component->Release();
        returned = true;
    });
    // The host thread waits while the GUI thread disposes of the component.
    EXPECT_TRUE(FakeHost::processEventsUntil([&] { return returned.load(); }));
    host.join();
    // Cleared so the fixture does not release the component a second time.
    component = nullptr;
    EXPECT_EQ(CompIMPInitialise_KELVA::instances(), 0);
}

TEST_F(Aggregate, TheAdviseKeepsTheComponentUntilMPDisconnect)
{
    ASSERT_EQ(connect(), KResult::Ok);
    EXPECT_TRUE(client.point.advised());
    // The advise adds one reference on top of the fixture's own.
    EXPECT_EQ(comp->refCount(), 2) << "the host's connection point holds the component";
    EXPECT_EQ(component->MPDisconnect(), KResult::Ok);
    EXPECT_FALSE(client.point.advised());
    EXPECT_EQ(client.point.unadvises(), 1);
    EXPECT_EQ(comp->refCount(), 1);
}

} // namespace
