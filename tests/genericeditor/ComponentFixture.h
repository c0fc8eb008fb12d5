// A component made through the library's exported factory, with the fake
// host and the recording service in place of the real ones.
#pragma once

#include "FakeHost.h"
#include "genericeditor/CompIMPEventFilter.h"
#include "genericeditor/CompIMPNotificationSink.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/TInputOutput_KELVA.h"
#include "interfaces/IUnknownIID.h"
#include "platform/KCFPlugIn.h"

#include <gtest/gtest.h>

extern "C" void *MacLoaderFactory(void *allocator, KCF::UUIDRef typeId);

namespace ComponentFixture {

// Port identities and handles of the fake host.
inline const QUuid kIn1{QStringLiteral("{11111111-0000-4000-8000-000000000001}")};
inline const QUuid kIn2{QStringLiteral("{11111111-0000-4000-8000-000000000002}")};
inline const QUuid kOut1{QStringLiteral("{22222222-0000-4000-8000-000000000001}")};
inline const QUuid kOut2{QStringLiteral("{22222222-0000-4000-8000-000000000002}")};

inline IMPInitialise *makeComponent()
{
    KCF::UUID type = KCF::UUIDCreateFromUUIDBytes(kIID_IMPInitialise_bytes);
    return static_cast<IMPInitialise *>(MacLoaderFactory(nullptr, &type));
}

// The fake host with its two inputs and two outputs, a service of the
// given kind behind the factory the component asks, and the component.
template <class ServiceType>
class HostedTest : public ::testing::Test
{
protected:
    // Puts the fakes in place of the real host and service, with add-ons
    // looked for in addOnFolder, and makes the component.
    void installHost(const QString &addOnFolder)
    {
        TInputOutput_KELVA::setPortListSettleDelay(0);
        CompIMPInitialise_KELVA::setAddOnFolder(addOnFolder);
        factory.m_service = &service;
        FakeHost::ServiceFactory::current() = &factory;
        CompIMPInitialise_KELVA::setMemAPIFactory(&FakeHost::ServiceFactory::make);
        client.setPorts(false, {{11, kIn1, QStringLiteral("In One")}, {12, kIn2, QStringLiteral("In Two")}});
        client.setPorts(true, {{21, kOut1, QStringLiteral("Out One")}, {22, kOut2, QStringLiteral("Out Two")}});
        component = makeComponent();
        ASSERT_NE(component, nullptr);
        comp = static_cast<CompIMPInitialise_KELVA *>(component);
    }
    // Lets go of the component as a host does and waits until it is gone.
    void releaseComponent()
    {
        if (component) {
            component->MPDisconnect();
            component->Release();
        }
        FakeHost::processEventsUntil([] { return CompIMPInitialise_KELVA::instances() == 0; });
    }
    // Puts back what installHost changed (the component is gone by then).
    static void removeHost()
    {
        CompIMPInitialise_KELVA::setMemAPIFactory(nullptr);
        CompIMPInitialise_KELVA::setAddOnFolder(QString());
        FakeHost::ServiceFactory::current() = nullptr;
    }

    KRESULT connect()
    {
        uint32_t flags = 0;
        return component->MPConnect(&client, &output, 0, 0, &flags);
    }

    ServiceType service;
    FakeHost::ServiceFactory factory;
    FakeHost::Client client;
    FakeHost::Output output;
    IMPInitialise *component = nullptr;
    CompIMPInitialise_KELVA *comp = nullptr;
};

class Test : public HostedTest<FakeHost::Service>
{
protected:
    // No add-on of the build's bundle takes part in these tests.
    void SetUp() override { installHost(QStringLiteral("/nonexistent/kelva-addons")); }

    void TearDown() override
    {
        releaseComponent();
        EXPECT_EQ(CompIMPInitialise_KELVA::instances(), 0);
        removeHost();
        EXPECT_EQ(factory.refs(), 1) << "the component gives back the service factory";
        EXPECT_EQ(client.refs(), 1) << "the component gives back the client";
        EXPECT_EQ(output.refs(), 1) << "the component gives back the output";
    }

    // Selects input and output port of proxy i as the service would.
    void choose(int i, const QUuid &in, const QUuid &out)
    {
        const QUuid ids[2] = {in, out};
        comp->inputOutput(i)->selectPorts(ids, i);
    }

    IMPEventFilter *filter()
    {
        void *out = nullptr;
        EXPECT_EQ(component->QueryInterface(IID_IMPEventFilter(), &out), KResult::Ok);
        auto *f = static_cast<IMPEventFilter *>(out);
        f->Release();
        return f;
    }

    // Hands the filter a last event on port and waits until the service has
    // read it: events are delivered one at a time in the order they came,
    // so whatever came before it has been delivered by then, or never will.
    static QByteArray marker() { return QByteArray::fromHex("7F7FF7"); }
    bool deliverMarker(uint32_t port)
    {
        FakeHost::Queue queue;
        queue.addSysEx(port, marker());
        return filter()->MPOnEvents(&queue, FakeHost::Queue::pending()) == KResult::Ok
               && FakeHost::processEventsUntil([&] {
                      const auto reads = service.reads();
                      return !reads.isEmpty() && reads.last().bytes == marker();
                  });
    }
    // What the service read before the marker.
    QList<FakeHost::Service::Read> readsBeforeMarker() const
    {
        const auto reads = service.reads();
        qsizetype n = 0;
        while (n < reads.size() && reads.at(n).bytes != marker())
            ++n;
        return reads.mid(0, n);
    }
};

} // namespace ComponentFixture
