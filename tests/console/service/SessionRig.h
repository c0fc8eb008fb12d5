// Shared by the tests that drive the service end to end against the virtual
// instrument: the service made on a host thread with the instrument's port,
// preferences and client services associated, the instrument's replies
// handed to MAPI_readMIDIFromPort from the link's delivery thread as the
// host's pusher thread hands them.
#pragma once

#include "BulkRig.h"
#include "ServiceFixture.h"
#include "SessionDoubles.h"

#include "service/ZantorQObj.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace SessionRig {

// The service on a host thread with the instrument's port, and the
// instrument on the other end of the link.
class ServiceWithInstrument : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.ok());
        ASSERT_TRUE(instrument.load(m_folder.path() + QStringLiteral("/VOZIVUDI/RX1_2")))
            << instrument.errorString().toStdString();
        link = std::make_unique<InstrumentLink>(instrument);
        link->setTimeScale(0);
        std::thread host([this] {
            m_service = std::make_unique<ServiceFixture::Service>();
            if (m_service->api)
                m_service->api->MAPI_associate(link->port(), &prefs, 0, &services);
        });
        host.join();
        ASSERT_NE(m_service->api, nullptr);
        ASSERT_TRUE(m_service->loaded());
        api = m_service->api;
        service = m_service->service();
        root = m_service->root();
        session = qobject_cast<ZantorIMemAPIQObject *>(api->MAPI_qself());
        ASSERT_NE(session, nullptr);
        reader = std::make_unique<ServicePort>(api);
        link->setReceiver(reader.get());
    }

    void TearDown() override
    {
        if (link)
            link->stop();
        if (api)
            api->MAPI_associate(nullptr, nullptr, 0, nullptr);
        m_service.reset();
    }

    int count(VirtualInstrument::Event e) const
    {
        int n = 0;
        for (const auto &r : instrument.received())
            n += r.event == e;
        return n;
    }

    ServiceFixture::MessageRecorder m_messages;
    ServiceFixture::DataFolder m_folder;
    VirtualInstrument instrument;
    std::unique_ptr<InstrumentLink> link;
    FakePrefs prefs;
    FakeClientServices services;
    std::unique_ptr<ServiceFixture::Service> m_service;
    std::unique_ptr<ServicePort> reader;
    IMemAPI *api = nullptr;
    ZantorIMemAPI *service = nullptr;
    CSynthMemory *root = nullptr;
    ZantorIMemAPIQObject *session = nullptr;
};

} // namespace SessionRig
