// A component with its user interface for the tests of add-ons, windows,
// menus, window state, the property page and persistence: the fake host, a
// service that keeps a document (dirty flag, a value, the preferences and
// the window-state block) and counts its memory lock, in-process fake
// add-ons and a host window the page is activated on.
#pragma once

#include "ComponentFixture.h"
#include "FakeAddOn.h"
#include "FakeHost.h"
#include "genericeditor/CUserInterfaceServer_KELVA.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/CompIPropertyPage_KELVA.h"
#include "genericeditor/EditorIPrefsQuery_KELVA.h"
#include "genericeditor/TAddOnDescriptor.h"
#include "genericeditor/TInputOutput_KELVA.h"
#include "interfaces/IPrefsQuery_KELVA.h"
#include "interfaces/IUnknownIID.h"
#include "platform/KCFPlugIn.h"
#include "utilities/TDocuSaveLoad.h"

#include <QApplication>
#include <QDataStream>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>

extern "C" void *MacLoaderFactory(void *allocator, KCF::UUIDRef typeId);

namespace EditorFixture {

// The session object: a document with a dirty flag.
class Session : public QObject, public NS_Utilities::TDocuSaveLoad
{
public:
    QString DSL_moduleName() const override { return QStringLiteral("test"); }
    void DSL_newSession() override {}
    KRESULT DSL_saveViaStream(QDataStream &, int) override { return KResult::Ok; }
    KRESULT DSL_loadViaStream(QDataStream &, int) override { return KResult::Ok; }
    void DSL_eraseCurrentDocument(int) override {}
    void DSL_updateDocumentStatus(QString &) override {}
    const char *DSL_hostAppName() const override { return "test"; }
};

// The service as the component meets it, with a document to save: the
// preferences, one value, then the window-state block, as the real service
// lays out its data stream.
class StateService : public FakeHost::Service
{
public:
    StateService()
    {
        delete MAPI_qself();
        setSessionObject(m_session = new Session);
    }

    KRESULT MAPI_lock(bool lock) const override
    {
        if (lock) {
            const KRESULT r = FakeHost::Service::MAPI_lock(true);
            ++m_lockDepth;
            return r;
        }
        if (--m_lockDepth < 0)
            m_unheldRelease = true;
        return FakeHost::Service::MAPI_lock(false);
    }
    KRESULT MAPI_tryLock() const override
    {
        const KRESULT r = FakeHost::Service::MAPI_tryLock();
        if (r == KResult::Ok)
            ++m_lockDepth;
        return r;
    }

    KRESULT MAPI_saveViaStream(QDataStream &stream) override
    {
        ++m_saves;
        if (m_saveResult != KResult::Ok)
            return m_saveResult;
        IPrefsQuery_KELVA *prefs = m_mainPrefs.load();
        if (!prefs)
            return KResult::Unexpected;
        prefs->writeToStream(stream);
        stream << m_document;
        if (m_padding > 0)
            stream.writeRawData(QByteArray(m_padding, 'x').constData(), m_padding);
        prefs->writeUIPrefsToStream(stream);
        return KResult::Ok;
    }
    KRESULT MAPI_loadViaStream(QDataStream &stream) override
    {
        ++m_loads;
        IPrefsQuery_KELVA *prefs = m_mainPrefs.load();
        if (!prefs)
            return KResult::Unexpected;
        if (prefs->readFromStream(stream) != KResult::Ok)
            return KResult::Fail;
        stream >> m_document;
        if (stream.status() != QDataStream::Ok)
            return KResult::Fail;
        prefs->readUIPrefsFromStream(stream);
        return KResult::Ok;
    }
    KRESULT MAPI_saveIStream(IStream *stream) override
    {
        if (!m_ownStream)
            return KResult::NotImplemented;
        const char tag[] = "OWN!";
        uint32_t written = 0;
        stream->Write(tag, 4, &written);
        m_session->DSL_setDocumentDirty(false);
        return KResult::Ok;
    }
    KRESULT MAPI_associate(TMIDIProxyInOut *proxy, IPrefsQuery_KELVA *prefs, int index,
                           IClientServices *cs) override
    {
        if (index == 0)
            m_mainPrefs = prefs;
        return FakeHost::Service::MAPI_associate(proxy, prefs, index, cs);
    }
    KRESULT MAPI_uiEvent(unsigned int code) override
    {
        m_uiEvents.fetch_add(1);
        m_lastUiEvent = int(code);
        return KResult::Ok;
    }
    KRESULT MAPI_registerWindowControl(const char *name, const QUuid &, int controlId) override
    {
        m_controls.append(QStringLiteral("%1=%2").arg(QString::fromLatin1(name)).arg(controlId));
        return KResult::NotImplemented;
    }

    int lockDepth() const { return m_lockDepth.load(); }

    Session *m_session = nullptr;
    QString m_document = QStringLiteral("initial");
    int m_padding = 0;
    bool m_ownStream = false;
    KRESULT m_saveResult = KResult::Ok;
    std::atomic<IPrefsQuery_KELVA *> m_mainPrefs{nullptr};
    std::atomic<int> m_saves{0};
    std::atomic<int> m_loads{0};
    std::atomic<int> m_uiEvents{0};
    std::atomic<int> m_lastUiEvent{-1};
    mutable std::atomic<int> m_lockDepth{0};
    mutable std::atomic<bool> m_unheldRelease{false};
    QStringList m_controls;
};

// Port identities of the fake host.
using ComponentFixture::kIn1;
using ComponentFixture::kIn2;
using ComponentFixture::kOut1;
using ComponentFixture::kOut2;

inline QUuid addOnId(int n)
{
    return QUuid(QStringLiteral("{0000aaaa-0000-4000-8000-%1}").arg(n, 12, 10, QLatin1Char('0')));
}

// A project stream in memory: Write appends, Read takes from the front and
// fails on a short read (as a host's stream does); either can be made to
// fail or to move fewer bytes than asked.
class MemoryStream : public FakeHost::Counted<IStream>
{
public:
    explicit MemoryStream(const QByteArray &data = QByteArray()) : m_data(data) {}
    KRESULT Read(void *buffer, uint32_t count, uint32_t *read) override
    {
        const uint32_t left = uint32_t(m_data.size() - m_pos);
        const uint32_t n = count < left ? count : left;
        memcpy(buffer, m_data.constData() + m_pos, n);
        m_pos += n;
        if (read)
            *read = n;
        return n == count ? KResult::Ok : KResult::Fail;
    }
    KRESULT Write(const void *buffer, uint32_t count, uint32_t *written) override
    {
        if (m_failWrites)
            return KResult::Fail;
        uint32_t n = count;
        if (m_writeLimit >= 0 && int(n) > m_writeLimit)
            n = uint32_t(m_writeLimit);
        m_data.append(static_cast<const char *>(buffer), int(n));
        if (written)
            *written = n;
        return KResult::Ok;
    }
    QByteArray m_data;
    int m_pos = 0;
    bool m_failWrites = false;
    int m_writeLimit = -1; // bytes one Write takes at most, -1: all
};

class Test : public ComponentFixture::HostedTest<StateService>
{
protected:
    void SetUp() override
    {
        installHost(m_noAddOns.path() + QStringLiteral("/none"));
        if (HasFatalFailure())
            return;
        host.resize(900, 700);
        host.show();
    }

    void TearDown() override
    {
        if (page) {
            page->Deactivate();
            page->Release();
            page = nullptr;
        }
        if (component) {
            component->MPDisconnect();
            component->Release();
            component = nullptr;
        }
        FakeHost::processEventsUntil([] {
            return CompIMPInitialise_KELVA::instances() == 0 && CompIPropertyPage_KELVA::instances() == 0;
        });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(CompIMPInitialise_KELVA::instances(), 0);
        EXPECT_EQ(CompIPropertyPage_KELVA::instances(), 0);
        EXPECT_EQ(service.lockDepth(), 0) << "the memory lock is given back";
        EXPECT_FALSE(service.m_unheldRelease.load()) << "the memory lock is never released unheld";
        removeHost();
    }

    static IMPInitialise *makeComponent() { return ComponentFixture::makeComponent(); }
    static IPropertyPage *makePage()
    {
        KCF::UUID type = KCF::UUIDCreateFromUUIDBytes(kIID_IPropertyPage_bytes);
        return static_cast<IPropertyPage *>(MacLoaderFactory(nullptr, &type));
    }

    // An in-process add-on appended to the component's list (the list owns it).
    FakeAddOns::FakeAddOn *addAddOn(int n, const QString &name)
    {
        auto *addOn = new FakeAddOns::FakeAddOn(addOnId(n), name, &log);
        addOn->probe = [this] { return service.lockDepth(); };
        comp->modules()->append(new TAddOnDescriptor(QDir(QStringLiteral("/addons/") + name), nullptr, addOn));
        return addOn;
    }

    // Makes the page, gives it the component and activates it on the host
    // window; the menus are built then.
    void activatePage(const QRect &rect = QRect(0, 0, 800, 600))
    {
        page = makePage();
        ASSERT_NE(page, nullptr);
        IKUnknown *objects[1] = {component};
        page->SetObjects(1, objects);
        const tagRECT r{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
        page->Activate(host.winId(), &r, false);
        ASSERT_NE(workspace(), nullptr);
    }

    CUserInterfaceServer_KELVA *ui() const { return comp->ui(); }
    QMdiArea *workspace() const { return comp->currentWorkspace(); }
    QMenuBar *menuBar() const { return qobject_cast<QMenuBar *>(ui()->menuBar()); }

    // The editor windows of the workspace, in stacking order (top last).
    QList<FakeAddOns::FakeEditor *> windows(bool visibleOnly = true) const
    {
        QList<FakeAddOns::FakeEditor *> out;
        if (!workspace())
            return out;
        const QList<QMdiSubWindow *> frames = workspace()->subWindowList(QMdiArea::StackingOrder);
        for (QMdiSubWindow *frame : frames)
            if (auto *editor = dynamic_cast<FakeAddOns::FakeEditor *>(frame->widget()))
                if (!visibleOnly || !CUserInterfaceServer_KELVA::isHiddenWindow(editor))
                    out.append(editor);
        return out;
    }

    // Opens editor id of an add-on the way an add-on asks for it.
    QWidget *open(const QUuid &addOn, int id, const QRect *geometry = nullptr)
    {
        QWidget *window = nullptr;
        ui()->CS_openEditor(addOn, id, &window, geometry, true);
        return window;
    }

    // Deletions a deletion schedules (an emptied frame) run too.
    static void runDeferredDeletes()
    {
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    QTemporaryDir m_noAddOns;
    FakeAddOns::Log log;
    QWidget host;
    IPropertyPage *page = nullptr;
};

} // namespace EditorFixture
