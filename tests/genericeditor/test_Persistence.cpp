// The editor's state inside the host's project: the fallback layout, the
// dirty flag, failed and short writes, bounded loads, a load that comes
// before the connection, a round trip into a fresh component, and, on the
// real memory service, a load that comes while the windows reopen.
#include "EditorFixture.h"

#include "console/service/ReferenceData.h"
#include "genericeditor/CompIPersistStream.h"
#include "model/CPrmCtrl.h"
#include "service/ZantorQObj.h"

#include <QMetaObject>
#include <QtEndian>

#include <thread>
#include <utility>

using namespace EditorFixture;
using FakeAddOns::Editor;

namespace {

class Persistence : public Test
{
protected:
    // The interface is queried lazily once and cached. It is released in TearDown or
    // dropComponent, whichever comes first.
    IPersistStream *persist()
    {
        if (!m_persist) {
            void *out = nullptr;
            EXPECT_EQ(component->QueryInterface(IID_IPersistStream(), &out), KResult::Ok);
            m_persist = static_cast<IPersistStream *>(out);
        }
        return m_persist;
    }
    void TearDown() override
    {
        if (m_persist)
            m_persist->Release();
        Test::TearDown();
    }
    // The host lets the component go (and the page, when there is one);
    // true once it is gone.
    bool dropComponent()
    {
        // The order is: the persist interface, then the page (deactivated before release), then
        // the component's disconnect and release. Events are then pumped until the instance count
        // reaches zero, and the result says whether it did.
        if (m_persist) {
            m_persist->Release();
            m_persist = nullptr;
        }
        if (page) {
            page->Deactivate();
            page->Release();
            page = nullptr;
        }
        component->MPDisconnect();
        component->Release();
        component = nullptr;
        return FakeHost::processEventsUntil([] { return CompIMPInitialise_KELVA::instances() == 0; });
    }
    // A new component whose service will be the one given.
    void makeFreshComponent(StateService &fresh)
    {
        // The factory must point at the new service before makeComponent runs. The StateService
        // passed in must outlive the component, which is why the tests drop it before leaving.
        factory.m_service = &fresh;
        component = makeComponent();
        comp = static_cast<CompIMPInitialise_KELVA *>(component);
    }
    void setDirty(bool dirty) { service.m_session->DSL_setDocumentDirty(dirty); }
    bool dirty() const { return service.m_session->DSL_documentDirty(); }

    IPersistStream *m_persist = nullptr;
};

// The component on the real memory service, on a copy of the reference data:
// the document record that follows the window block is the service's.
class PersistenceOnTheService : public Persistence
{
protected:
    void SetUp() override
    {
        // The reference data is copied to a temporary folder and the module folder points at it
        // before the base SetUp builds anything.
        ASSERT_TRUE(m_data.isValid());
        ASSERT_TRUE(ReferenceData::copyTo(m_data.path()));
        CPrmCtrl::setModuleFolder(m_data.path());
        Persistence::SetUp();
        if (HasFatalFailure())
            return;
        // The fixture's component asks the recording service; this one asks
        // for the real one.
        component->Release();
        // Clearing the factory before makeComponent is what makes the new component use the real
        // memory service. The base fixture's component has already been released above.
        CompIMPInitialise_KELVA::setMemAPIFactory(nullptr);
        component = makeComponent();
        ASSERT_NE(component, nullptr);
        comp = static_cast<CompIMPInitialise_KELVA *>(component);
    }
    void TearDown() override
    {
        Persistence::TearDown();
        // The folder is reset after the base TearDown, once the component built on it is gone.
        CPrmCtrl::setModuleFolder(QString());
    }
    ZantorIMemAPIQObject *session() const
    {
        IMemAPI *api = comp->memAPI();
        // Returns null when there is no memory API, or when its object is not of that type.
        return api ? qobject_cast<ZantorIMemAPIQObject *>(api->MAPI_qself()) : nullptr;
    }

    QTemporaryDir m_data;
};

uint32_t lengthOf(const QByteArray &saved)
{
    // Reads the first four bytes as a big-endian length. The caller's data must hold at least four
    // bytes.
    return qFromBigEndian<uint32_t>(reinterpret_cast<const uchar *>(saved.constData()));
}

} // namespace

TEST_F(Persistence, SizeClassAndDirtyState)
{
    uint64_t size = 0;
    EXPECT_EQ(persist()->GetSizeMax(&size), KResult::Ok);
    // 16777216 is 2^24 bytes. The load test uses one byte more than this to exceed the limit.
    EXPECT_EQ(size, 16777216u);
    EXPECT_EQ(persist()->GetSizeMax(nullptr), KResult::Fail);
    K_GUID id;
    EXPECT_EQ(persist()->GetClassID(&id), KResult::Ok);
    EXPECT_EQ(id, CompIMPInitialise_KELVA::guid);
    EXPECT_EQ(persist()->GetClassID(nullptr), KResult::Fail);
    setDirty(true);
    // IsDirty answers Ok for dirty and Fail for clean. It also answers Fail before a service
    // exists, whatever the flag says.
    EXPECT_EQ(persist()->IsDirty(), KResult::Fail) << "no service yet";
    ASSERT_EQ(connect(), KResult::Ok);
    EXPECT_EQ(persist()->IsDirty(), KResult::Ok);
    setDirty(false);
    EXPECT_EQ(persist()->IsDirty(), KResult::Fail);
}

TEST_F(Persistence, TheFallbackLayoutIsABigEndianLengthAndTheServicesDataStream)
{
    ASSERT_EQ(connect(), KResult::Ok);
    MemoryStream probe;
    ASSERT_EQ(persist()->Save(&probe, false), KResult::Ok);
    // Padded so that the data block is 300 bytes.
    service.m_padding = 300 - int(lengthOf(probe.m_data));
    MemoryStream stream;
    ASSERT_EQ(persist()->Save(&stream, false), KResult::Ok);
    ASSERT_EQ(stream.m_data.size(), 304);
    EXPECT_EQ(stream.m_data.left(4), QByteArray::fromHex("0000012c"));
}

TEST_F(Persistence, OnlyACompleteSaveAskedToClearTheDirtyFlagClearsIt)
{
    ASSERT_EQ(connect(), KResult::Ok);
    struct Case
    {
        const char *name;
        bool clearDirty;
        bool failWrites;
        int writeLimit;
        KRESULT serviceResult;
        KRESULT expected;
        bool dirtyAfter;
    };
    const Case cases[] = {
        {"kept", false, false, -1, KResult::Ok, KResult::Ok, true},
        {"cleared", true, false, -1, KResult::Ok, KResult::Ok, false},
        {"write fails", true, true, -1, KResult::Ok, KResult::Fail, true},
        {"short length", true, false, 2, KResult::Ok, KResult::Fail, true},
        {"short data", true, false, 10, KResult::Ok, KResult::Fail, true},
        {"service fails", true, false, -1, KResult::Unexpected, KResult::Unexpected, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setDirty(true);
        service.m_saveResult = c.serviceResult;
        MemoryStream stream;
        stream.m_failWrites = c.failWrites;
        stream.m_writeLimit = c.writeLimit;
        EXPECT_EQ(persist()->Save(&stream, c.clearDirty), c.expected);
        EXPECT_EQ(dirty(), c.dirtyAfter);
        // When the service itself fails, nothing at all may reach the stream, not even the length.
        if (c.serviceResult != KResult::Ok) {
            EXPECT_TRUE(stream.m_data.isEmpty());
        }
    }
    // The service's own stream marks the document saved; a save asked to
    // keep the flag gives it back.
    service.m_saveResult = KResult::Ok;
    service.m_ownStream = true;
    setDirty(true);
    MemoryStream own;
    EXPECT_EQ(persist()->Save(&own, false), KResult::Ok);
    // The service's own stream is written as it is, with no length in front.
    EXPECT_EQ(own.m_data, QByteArray("OWN!"));
    EXPECT_TRUE(dirty());
    EXPECT_EQ(persist()->Save(&own, true), KResult::Ok);
    EXPECT_FALSE(dirty());
}

TEST_F(Persistence, ALoadReadsNoMoreThanTheLargestStateAndFailsOnAShortStream)
{
    ASSERT_EQ(connect(), KResult::Ok);
    MemoryStream saved;
    ASSERT_EQ(persist()->Save(&saved, false), KResult::Ok);
    const int loadsBefore = service.m_loads.load();

    // The length 0x01000001 is one over the largest state, so the load must stop after the 4
    // length bytes.
    MemoryStream huge(QByteArray::fromHex("01000001") + saved.m_data.mid(4));
    EXPECT_EQ(persist()->Load(&huge), KResult::Fail);
    // The cut stream is one byte short of its stated length. The stream with no length has only 2
    // bytes.
    EXPECT_EQ(huge.m_pos, 4) << "nothing read past the length";
    MemoryStream cut(saved.m_data.left(saved.m_data.size() - 1));
    EXPECT_EQ(persist()->Load(&cut), KResult::Fail);
    MemoryStream noLength(QByteArray::fromHex("0000"));
    EXPECT_EQ(persist()->Load(&noLength), KResult::Fail);
    // None of the three bad streams reached the service's load.
    EXPECT_EQ(service.m_loads.load(), loadsBefore) << "the service saw none of them";
    MemoryStream whole(saved.m_data);
    EXPECT_EQ(persist()->Load(&whole), KResult::Ok);
}

TEST_F(Persistence, StateAndWindowsGoIntoAFreshComponent)
{
    const auto addPages = [this] {
        FakeAddOns::FakeAddOn *addOn = addAddOn(1, QStringLiteral("pages"));
        addOn->editors[1] = Editor();
        addOn->editors[2] = Editor();
        return addOn;
    };
    FakeAddOns::FakeAddOn *addOn = addPages();
    ASSERT_EQ(connect(), KResult::Ok);
    activatePage();
    const QRect placed(40, 30, 260, 180);
    auto *window = static_cast<FakeAddOns::FakeEditor *>(open(addOn->id(), 2, &placed));
    window->m_state = QStringLiteral("tab 3");
    comp->prefs()->setProperty(0, 5);
    service.m_document = QStringLiteral("multi with edits");
    MemoryStream saved;
    ASSERT_EQ(persist()->Save(&saved, true), KResult::Ok);

    // The old editor goes; a new one on a new service loads the project.
    ASSERT_TRUE(dropComponent());

    StateService fresh;
    makeFreshComponent(fresh);
    addPages();
    ASSERT_EQ(connect(), KResult::Ok);
    MemoryStream stream(saved.m_data);
    ASSERT_EQ(persist()->Load(&stream), KResult::Ok);
    EXPECT_EQ(fresh.m_document, QStringLiteral("multi with edits"));
    EXPECT_EQ(comp->prefs()->getProperty(0), QVariant(5));
    activatePage();
    ASSERT_EQ(page->Show(1), KResult::Ok);
    const QList<FakeAddOns::FakeEditor *> reopened = windows();
    ASSERT_EQ(reopened.size(), 1);
    EXPECT_EQ(reopened[0]->subId(), 2);
    // Only the size is compared; the reopened window's position is not checked.
    EXPECT_EQ(reopened[0]->size(), placed.size());
    EXPECT_EQ(reopened[0]->m_state, QVariant(QStringLiteral("tab 3")));

    ASSERT_TRUE(dropComponent());
    // Dropping the component must leave the fresh service unlocked.
    EXPECT_EQ(fresh.lockDepth(), 0);
}

TEST_F(Persistence, ALoadBeforeTheConnectionIsAppliedOnceConnectedAndGuardsTheProjectUntilThen)
{
    ASSERT_EQ(connect(), KResult::Ok);
    service.m_document = QStringLiteral("from the project");
    MemoryStream saved;
    ASSERT_EQ(persist()->Save(&saved, false), KResult::Ok);
    ASSERT_TRUE(dropComponent());

    StateService fresh;
    makeFreshComponent(fresh);
    MemoryStream stream(saved.m_data);
    // A load made on the GUI thread before the connection fails at once. Made from another thread
    // it is accepted, and the stream is kept (a second reference) until it is applied.
    EXPECT_EQ(persist()->Load(&stream), KResult::Fail) << "on the GUI thread the host hears it at once";
    KRESULT early = KResult::Fail;
    std::thread hostThread([&] { early = persist()->Load(&stream); });
    hostThread.join();
    EXPECT_EQ(early, KResult::Ok);
    EXPECT_EQ(stream.refs(), 2) << "kept until it is applied";

    ASSERT_EQ(connect(), KResult::Ok);
    MemoryStream refused;
    // Between connecting and applying the early load, a save is refused and writes nothing, so the
    // project's state is not overwritten with an empty one.
    EXPECT_EQ(persist()->Save(&refused, false), KResult::Fail) << "the project's state is not in the editor yet";
    EXPECT_TRUE(refused.m_data.isEmpty());
    EXPECT_TRUE(FakeHost::processEventsUntil([&] { return fresh.m_document == QStringLiteral("from the project"); }));
    // Once the document is applied, the held reference is given back.
    EXPECT_EQ(stream.refs(), 1);
    MemoryStream accepted;
    EXPECT_EQ(persist()->Save(&accepted, false), KResult::Ok);

    ASSERT_TRUE(dropComponent());
}

TEST_F(Persistence, AnEarlyLoadThatCannotBeAppliedLeavesTheDocumentModified)
{
    // The stream says 16 bytes follow but holds only the 5 of "short". The early load is accepted,
    // but applying it after the connection fails.
    MemoryStream broken(QByteArray::fromHex("00000010") + QByteArray("short"));
    KRESULT early = KResult::Fail;
    std::thread hostThread([&] { early = persist()->Load(&broken); });
    hostThread.join();
    EXPECT_EQ(early, KResult::Ok);
    setDirty(false);
    ASSERT_EQ(connect(), KResult::Ok);
    EXPECT_TRUE(FakeHost::processEventsUntil([&] { return broken.refs() == 1; }));
    // The flag is cleared before connecting, so only the failed apply can have set it again.
    EXPECT_TRUE(dirty());
    EXPECT_EQ(persist()->IsDirty(), KResult::Ok);
}

// A project loaded while the saved windows reopen (a load the host makes from
// its own thread meanwhile, or one replayed in the events the reopening lets
// run) is read whole: its window records are let go, and the document's name
// and unsaved mark after them come back.
TEST_F(PersistenceOnTheService, AProjectLoadedWhileTheWindowsReopenKeepsItsNameAndUnsavedMark)
{
    FakeAddOns::FakeAddOn *addOn = addAddOn(1, QStringLiteral("pages"));
    addOn->editors[2] = Editor();
    ASSERT_EQ(connect(), KResult::Ok);
    activatePage();
    ZantorIMemAPIQObject *document = session();
    ASSERT_NE(document, nullptr);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString name = folder.filePath(QStringLiteral("song.zkf"));
    const QString other = folder.filePath(QStringLiteral("other.zkf"));

    const struct
    {
        const char *name;
        bool fromHostThread;
        bool unsaved;
    } cases[] = {
        {"replayed in the reopening's events", false, true},
        {"from a host thread", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A project with one window, a name and an unsaved mark.
        open(addOn->id(), 2);
        document->setCurrentFileName(name);
        document->setDocDirty(c.unsaved);
        MemoryStream saved;
        ASSERT_EQ(persist()->Save(&saved, false), KResult::Ok);
        ui()->CS_closeEditor(nullptr);
        runDeferredDeletes();

        // Its window waits to be reopened; meanwhile the document was renamed.
        MemoryStream first(saved.m_data);
        ASSERT_EQ(persist()->Load(&first), KResult::Ok);
        ASSERT_EQ(ui()->savedWindowCount(), 1);
        document->setCurrentFileName(other);
        document->setDocDirty(!c.unsaved);

        // The reopened window's state is loaded under the memory lock; the
        // project's load runs in the events let run after it.
        MemoryStream again(saved.m_data);
        KRESULT loaded = KResult::Fail;
        bool ran = false;
        std::atomic<bool> hostDone{false};
        std::thread host;
        bool armed = true;
        // std::exchange makes the hook act only on the first private load. The queued call then
        // runs in the events the reopening lets run, either making the load itself or waiting for
        // the host thread's load.
        addOn->onPrivateLoad = [&] {
            if (!std::exchange(armed, false))
                return;
            if (c.fromHostThread)
                host = std::thread([&] {
                    loaded = persist()->Load(&again);
                    hostDone = true;
                });
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    if (c.fromHostThread) {
                        EXPECT_TRUE(FakeHost::processEventsUntil([&] { return hostDone.load(); }));
                        host.join();
                    } else {
                        loaded = persist()->Load(&again);
                    }
                    ran = true;
                },
                Qt::QueuedConnection);
        };
        EXPECT_TRUE(ui()->UI_reopenSavedEditorWindows());
        addOn->onPrivateLoad = nullptr;
        ASSERT_TRUE(ran) << "the load ran while the windows reopened";
        EXPECT_EQ(loaded, KResult::Ok);
        // The second load must consume the whole stream, window records included.
        EXPECT_EQ(again.m_pos, saved.m_data.size());
        // The name and unsaved mark were changed after the first load, so matching the saved
        // values shows they were read back from the document record.
        EXPECT_EQ(document->getCurrentFileName().toStdString(), name.toStdString());
        EXPECT_EQ(document->isDocDirty(), c.unsaved);
        ASSERT_EQ(windows().size(), 1);
        EXPECT_EQ(ui()->savedWindowCount(), 0) << "the windows the load read are let go";
        ui()->CS_closeEditor(nullptr);
        runDeferredDeletes();
    }
}
