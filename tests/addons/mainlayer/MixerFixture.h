// The part mixer as the editor opens it, against the real service on a
// private copy of the reference data with a recording MIDI port: the add-on
// builds the window, the page is bound, and client services record which
// editors the page asks for and answer with a chosen active window.
#pragma once

#include "console/service/ServiceFixture.h"

#include "addons/mainlayer/ChannelStrip.h"
#include "addons/mainlayer/LayerAddOn.h"
#include "addons/mainlayer/LayerIEditorExtensions.h"
#include "addons/mainlayer/MasterStrip.h"
#include "appserver/CAppServer.h"
#include "interfaces/IClientServices.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace MixerFixture {

// The services a page gets: editors asked for are recorded, none opens
// (the add-ons they belong to are not loaded); the active window is the
// test's choice.
class RecordingServices : public IClientServices
{
public:
    struct Opened
    {
        QUuid addOn;
        int editorId;
        bool operator==(const Opened &o) const { return addOn == o.addOn && editorId == o.editorId; }
    };

    KRESULT CS_mainWidget(QWidget **out) override
    {
        if (!out)
            return KResult::Fail;
        *out = nullptr;
        return KResult::Ok;
    }
    KRESULT CS_modulePath(IKUnknown *, QString &) override { return KResult::Fail; }
    KRESULT CS_iUnk(const QUuid &, IKUnknown **) override { return KResult::Fail; }
    KRESULT CS_isEditorOpened(const QUuid &, int, QWidget **out) override
    {
        if (out)
            *out = nullptr;
        return KResult::Ok;
    }
    KRESULT CS_reparent(QWidget *, QWidget *, const QPoint &, bool) override { return KResult::Ok; }
    KRESULT CS_openEditor(const QUuid &addOn, int editorId, QWidget **out, const QRect *, bool) override
    {
        opened.append({addOn, editorId});
        if (out)
            *out = nullptr;
        return KResult::Fail;
    }
    KRESULT CS_closeEditor(QWidget *) override { return KResult::Ok; }
    KRESULT CS_reopenDefaultEditors(bool) override { return KResult::Ok; }
    KRESULT CS_menuObject(const QString &, QMenu **) override { return KResult::Fail; }
    KRESULT CS_menuObjectFromID(int, QMenu **) override { return KResult::Fail; }
    KRESULT CS_activeWindow(QWidget **out) override
    {
        if (!out)
            return KResult::Fail;
        *out = active.data();
        return KResult::Ok;
    }
    KRESULT CS_updatePortInformation() override { return KResult::Ok; }
    KRESULT CS_closeParent() override { return KResult::Ok; }
    KRESULT CS_showHelp(const QString &) override { return KResult::Ok; }
    KRESULT CS_saveViaStream(QDataStream &) override { return KResult::Ok; }
    KRESULT CS_loadViaStream(QDataStream &) override { return KResult::Ok; }
    CompIMPInitialise_KELVA *CS_compInitialize() override { return nullptr; }

    QList<Opened> opened;
    QPointer<QWidget> active;
};

// The service, the recording port and the application server the controls
// need; one per test.
class Rig
{
public:
    Rig()
    {
        m_server = CAppServer::Instance();
        if (!m_folder.ok())
            return;
        m_service = std::make_unique<ServiceFixture::Service>();
        if (m_service->api && m_service->loaded())
            m_service->api->MAPI_associate(&port, nullptr, 0, nullptr);
    }
    ~Rig()
    {
        if (api())
            api()->MAPI_associate(nullptr, nullptr, 0, nullptr);
        m_service.reset();
        if (m_server)
            m_server->release();
    }

    bool ok() const { return m_folder.ok() && m_service && m_service->api && m_service->loaded(); }
    std::string why() const { return ServiceFixture::loadFailure(m_messages); }
    IMemAPI *api() const { return m_service ? m_service->api : nullptr; }
    ZantorIMemAPI *service() const { return m_service ? m_service->service() : nullptr; }

    RecordingPort port;

private:
    CAppServer *m_server = nullptr;
    ServiceFixture::MessageRecorder m_messages;
    ServiceFixture::DataFolder m_folder;
    std::unique_ptr<ServiceFixture::Service> m_service;
};

// The add-on with its window built and bound, as the component does it.
class Mixer
{
public:
    Mixer(IMemAPI *api, IClientServices *services)
    {
        addOn = new LayerAddOn;
        addOn->GP_initialize(api, services);
        window = addOn->GP_create(0, nullptr);
        if (!window)
            return;
        page = dynamic_cast<LayerIEditorExtensions *>(addOn->GP_extension(window, nullptr));
        if (page)
            page->EX_postInitialize(api);
    }
    ~Mixer()
    {
        delete window.data();
        addOn->Release();
    }

    LayerAddOn *addOn = nullptr;
    QPointer<QWidget> window;
    LayerIEditorExtensions *page = nullptr;
};

// Lets the posted notifications reach the controls.
inline void drain()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace MixerFixture
