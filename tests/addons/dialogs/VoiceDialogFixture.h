// A dialog test on the service with the reference data, associated with a
// recording port, so a test sees the voices and what the dialog sends.
#pragma once

#include "DialogRig.h"

#include "ServiceFixture.h"
#include "SessionDoubles.h"

#include "interfaces/IZantorVoiceData.h"

#include <gtest/gtest.h>

#include <memory>

namespace DialogRig {

class VoiceDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.ok());
        m_service = std::make_unique<ServiceFixture::Service>();
        api = m_service->api;
        ASSERT_NE(api, nullptr);
        ASSERT_TRUE(m_service->loaded());
        ASSERT_EQ(api->MAPI_associate(&port, &prefs, 0, &services), KResult::Ok);
        voices = dynamic_cast<IZantorVoiceData *>(api->MAPI_qself());
        ASSERT_NE(voices, nullptr);
        service = m_service->service();
        ASSERT_NE(service, nullptr);
    }

    void TearDown() override
    {
        flushDeletes();
        if (api)
            api->MAPI_associate(nullptr, nullptr, 0, nullptr);
        m_service.reset();
    }

    ServiceFixture::MessageRecorder m_messages;
    ServiceFixture::DataFolder m_folder;
    std::unique_ptr<ServiceFixture::Service> m_service;
    IMemAPI *api = nullptr;
    IZantorVoiceData *voices = nullptr;
    // The service's own side (the document's mark), checked here once: the
    // cast that finds it yields null for any other IMemAPI.
    ZantorIMemAPI *service = nullptr;
    RecordingPort port;
    SessionRig::FakePrefs prefs;
    SessionRig::FakeClientServices services;
};

} // namespace DialogRig
