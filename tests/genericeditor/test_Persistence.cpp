// The editor's state inside the host's project: the fallback layout, the
// dirty flag, failed and short writes, bounded loads, a load that comes
// before the connection, and a round trip into a fresh component.
#include "EditorFixture.h"

#include "genericeditor/CompIPersistStream.h"

#include <QtEndian>

#include <thread>

using namespace EditorFixture;
using FakeAddOns::Editor;

namespace {

class Persistence : public Test
{
protected:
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
        factory.m_service = &fresh;
        component = makeComponent();
        comp = static_cast<CompIMPInitialise_KELVA *>(component);
    }
    void setDirty(bool dirty) { service.m_session->DSL_setDocumentDirty(dirty); }
    bool dirty() const { return service.m_session->DSL_documentDirty(); }

    IPersistStream *m_persist = nullptr;
};

uint32_t lengthOf(const QByteArray &saved)
{
    return qFromBigEndian<uint32_t>(reinterpret_cast<const uchar *>(saved.constData()));
}

} // namespace

TEST_F(Persistence, SizeClassAndDirtyState)
{
    uint64_t size = 0;
    EXPECT_EQ(persist()->GetSizeMax(&size), KResult::Ok);
    EXPECT_EQ(size, 16777216u);
    EXPECT_EQ(persist()->GetSizeMax(nullptr), KResult::Fail);
    K_GUID id;
    EXPECT_EQ(persist()->GetClassID(&id), KResult::Ok);
    EXPECT_EQ(id, CompIMPInitialise_KELVA::guid);
    EXPECT_EQ(persist()->GetClassID(nullptr), KResult::Fail);
    setDirty(true);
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

    MemoryStream huge(QByteArray::fromHex("01000001") + saved.m_data.mid(4));
    EXPECT_EQ(persist()->Load(&huge), KResult::Fail);
    EXPECT_EQ(huge.m_pos, 4) << "nothing read past the length";
    MemoryStream cut(saved.m_data.left(saved.m_data.size() - 1));
    EXPECT_EQ(persist()->Load(&cut), KResult::Fail);
    MemoryStream noLength(QByteArray::fromHex("0000"));
    EXPECT_EQ(persist()->Load(&noLength), KResult::Fail);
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
    EXPECT_EQ(reopened[0]->size(), placed.size());
    EXPECT_EQ(reopened[0]->m_state, QVariant(QStringLiteral("tab 3")));

    ASSERT_TRUE(dropComponent());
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
    EXPECT_EQ(persist()->Load(&stream), KResult::Fail) << "on the GUI thread the host hears it at once";
    KRESULT early = KResult::Fail;
    std::thread hostThread([&] { early = persist()->Load(&stream); });
    hostThread.join();
    EXPECT_EQ(early, KResult::Ok);
    EXPECT_EQ(stream.refs(), 2) << "kept until it is applied";

    ASSERT_EQ(connect(), KResult::Ok);
    MemoryStream refused;
    EXPECT_EQ(persist()->Save(&refused, false), KResult::Fail) << "the project's state is not in the editor yet";
    EXPECT_TRUE(refused.m_data.isEmpty());
    EXPECT_TRUE(FakeHost::processEventsUntil([&] { return fresh.m_document == QStringLiteral("from the project"); }));
    EXPECT_EQ(stream.refs(), 1);
    MemoryStream accepted;
    EXPECT_EQ(persist()->Save(&accepted, false), KResult::Ok);

    ASSERT_TRUE(dropComponent());
}

TEST_F(Persistence, AnEarlyLoadThatCannotBeAppliedLeavesTheDocumentModified)
{
    MemoryStream broken(QByteArray::fromHex("00000010") + QByteArray("short"));
    KRESULT early = KResult::Fail;
    std::thread hostThread([&] { early = persist()->Load(&broken); });
    hostThread.join();
    EXPECT_EQ(early, KResult::Ok);
    setDirty(false);
    ASSERT_EQ(connect(), KResult::Ok);
    EXPECT_TRUE(FakeHost::processEventsUntil([&] { return broken.refs() == 1; }));
    EXPECT_TRUE(dirty());
    EXPECT_EQ(persist()->IsDirty(), KResult::Ok);
}
