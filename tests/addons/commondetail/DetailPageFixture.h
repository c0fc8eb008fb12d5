// What the detail page tests share: the real service on a private copy of the
// reference data with a recording port, the client services double that
// records the editors asked for, and helpers to read a page's controls.
#pragma once

#include "console/service/ServiceFixture.h"
#include "console/service/SessionDoubles.h"

#include "appserver/CAppServer.h"
#include "memapi/TMemProxy_KELVA.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <memory>

// Lets a std::unique_ptr own an add-on, which is released, not deleted.
template <class AddOn>
struct AddOnReleaser
{
    void operator()(AddOn *a) const { a->Release(); }
};

class DetailPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = CAppServer::Instance();
        ASSERT_TRUE(m_folder.ok());
        editData();
        m_service = std::make_unique<ServiceFixture::Service>();
        ASSERT_NE(m_service->api, nullptr);
        ASSERT_TRUE(m_service->loaded()) << ServiceFixture::loadFailure(m_messages);
        api = m_service->api;
        ASSERT_EQ(api->MAPI_associate(&port, nullptr, 0, nullptr), KResult::Ok);
    }

    void TearDown() override
    {
        QCoreApplication::sendPostedEvents();
        if (api)
            api->MAPI_associate(nullptr, nullptr, 0, nullptr);
        m_service.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (m_server)
            m_server->release();
    }

    // A test may change its copy of the data folder before the service reads it.
    virtual void editData() {}
    QString mapFile() const { return m_folder.path() + QStringLiteral("/VOZIVUDI/RX1_2/MERX1_2.tpm"); }

    // Lets deliveries posted to the GUI thread run.
    static void deliver() { ServiceFixture::settle(20); }

    // The parameter proxies of a tree bound to an address, in creation order.
    template <class T>
    static QList<T *> boundTo(QWidget *root, int element, int param)
    {
        QList<T *> found;
        for (T *w : root->findChildren<T *>())
            if (auto *proxy = dynamic_cast<TMemProxy_KELVA *>(w);
                proxy && proxy->m_address.element == element && proxy->m_address.param == param)
                found.append(w);
        return found;
    }

    // The caption of the cell whose controls include w: the first label
    // created after it in the same frame.
    static QLabel *captionAfter(QWidget *w)
    {
        const QObjectList siblings = w->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i)
            if (auto *label = qobject_cast<QLabel *>(siblings.at(i)); label && !dynamic_cast<TMemProxy_KELVA *>(label))
                return label;
        return nullptr;
    }

    ServiceFixture::MessageRecorder m_messages;
    ServiceFixture::DataFolder m_folder;
    std::unique_ptr<ServiceFixture::Service> m_service;
    IMemAPI *api = nullptr;
    ServiceFixture::RecordingPort port;
    SessionRig::FakeClientServices services;
    CAppServer *m_server = nullptr;
};
