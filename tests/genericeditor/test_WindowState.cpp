// The window-state block: which editor windows are open, where and with
// which private state; written, read back and reopened in order.
#include "EditorFixture.h"

#include <QBuffer>
#include <QScrollArea>

#include <thread>

using namespace EditorFixture;
using FakeAddOns::Editor;
using FakeAddOns::FakeEditor;

namespace {

// One saved window as the block holds it: four QVariants in the order key, geometry, data, state.
// A record whose key is invalid ends the block.
struct WindowRecord
{
    QVariant key, geometry, data, state;
};

// Builds the bytes the editor should write: each record's four values, then four invalid QVariants
// as the terminator, then the raw bytes of after with no length in front. For example, block({})
// is the terminator alone, which a save with no windows open must equal.
QByteArray block(const QList<WindowRecord> &records, const QByteArray &after = QByteArray())
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Uses the same stream version that save() and load() set, so bytes built here compare equal
    // to the editor's own.
    out.setVersion(QDataStream::Qt_3_3);
    for (const WindowRecord &r : records)
        out << r.key << r.geometry << r.data << r.state;
    // The terminator is a whole record of invalid values, so a reader that takes four values at a
    // time ends exactly past it.
    for (int i = 0; i < 4; ++i)
        out << QVariant();
    // Written raw so a test can see whether a load left the stream right after the terminator.
    out.writeRawData(after.constData(), int(after.size()));
    return bytes;
}

// The records of a block, and what followed its terminator.
QList<WindowRecord> records(const QByteArray &bytes, QByteArray *rest = nullptr)
{
    QList<WindowRecord> out;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_3_3);
    // Reads whole records until the stream fails or a key is invalid. A cut block therefore gives
    // back only the records read whole, and the terminator's four values are consumed before the
    // loop stops.
    for (;;) {
        WindowRecord r;
        in >> r.key >> r.geometry >> r.data >> r.state;
        if (in.status() != QDataStream::Ok || !r.key.isValid())
            break;
        out.append(r);
    }
    // The position is taken after the terminator's four values, so rest holds exactly what
    // followed it.
    if (rest)
        *rest = bytes.mid(int(in.device()->pos()));
    return out;
}

class WindowState : public Test
{
protected:
    void SetUp() override
    {
        Test::SetUp();
        addOn = addAddOn(1, QStringLiteral("pages"));
        // Default editors for sub ids 1 to 4. A test that needs other settings overwrites an entry
        // before calling start().
        for (int id = 1; id <= 4; ++id)
            addOn->editors[id] = Editor();
    }
    // Must run after the editors are set up. The log is cleared so that later log checks see only
    // what the test itself does.
    void start()
    {
        ASSERT_EQ(connect(), KResult::Ok);
        activatePage();
        log.clear();
    }
    QByteArray save()
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_3_3);
        // EXPECT, not ASSERT, because this helper returns a value and a fatal assertion cannot
        // return from it.
        EXPECT_EQ(ui()->CS_saveViaStream(out), KResult::Ok);
        return bytes;
    }
    KRESULT load(const QByteArray &bytes)
    {
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_3_3);
        return ui()->CS_loadViaStream(in);
    }
    FakeAddOns::FakeAddOn *addOn = nullptr;
};

} // namespace

// With nothing open, the save is the terminator alone. A load then consumes exactly the block and
// leaves the four bytes behind it unread.
TEST_F(WindowState, NoWindowIsTheTerminatorAloneAndReadingStopsThere)
{
    start();
    const QByteArray bytes = save();
    EXPECT_EQ(bytes, block({}));
    // What follows the block is left for the stream's next reader.
    QDataStream in(block({}, QByteArray("NEXT")));
    in.setVersion(QDataStream::Qt_3_3);
    EXPECT_EQ(ui()->CS_loadViaStream(in), KResult::Ok);
    char next[4];
    EXPECT_EQ(in.readRawData(next, 4), 4);
    EXPECT_EQ(QByteArray(next, 4), QByteArray("NEXT"));
}

// Window b is opened last, so it is on top and is the active one. Its record comes second and its
// state carries Qt::WindowActive.
TEST_F(WindowState, OpenWindowsAreSavedInStackingOrderAndReopenWhereTheyWere)
{
    start();
    const QRect first(10, 20, 210, 160);
    const QRect second(60, 70, 230, 140);
    auto *a = static_cast<FakeEditor *>(open(addOn->id(), 2, &first));
    auto *b = static_cast<FakeEditor *>(open(addOn->id(), 3, &second));
    a->m_state = QStringLiteral("part 2 page 3");
    b->m_state = 42;
    const QByteArray bytes = save();
    const QList<WindowRecord> saved = records(bytes);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].key.toString(), CUserInterfaceServer_KELVA::windowKey(2, addOn->id()));
    EXPECT_EQ(saved[0].geometry.toRect(), first);
    EXPECT_EQ(saved[0].data, QVariant(QStringLiteral("part 2 page 3")));
    EXPECT_EQ(saved[1].key.toString(), CUserInterfaceServer_KELVA::windowKey(3, addOn->id()));
    EXPECT_EQ(saved[1].geometry.toRect(), second);
    EXPECT_TRUE(saved[1].state.toUInt() & Qt::WindowActive);

    // A null argument closes every editor, as the empty windows() check after the deferred deletes
    // shows.
    ui()->CS_closeEditor(nullptr);
    runDeferredDeletes();
    ASSERT_TRUE(windows().isEmpty());
    log.clear();

    // Loading only stores the records: savedWindowCount is 2 here, and windows appear only when
    // the reopen call runs.
    ASSERT_EQ(load(bytes), KResult::Ok);
    EXPECT_EQ(ui()->savedWindowCount(), 2);
    EXPECT_TRUE(ui()->UI_reopenSavedEditorWindows());
    const QList<FakeEditor *> reopened = windows();
    ASSERT_EQ(reopened.size(), 2);
    EXPECT_EQ(reopened[0]->subId(), 2);
    EXPECT_EQ(reopened[1]->subId(), 3);
    // The position is checked on the frame and the size on the editor itself, because the record's
    // rectangle gives both.
    EXPECT_EQ(CUserInterfaceServer_KELVA::frameOf(reopened[0])->pos(), first.topLeft());
    EXPECT_EQ(reopened[0]->size(), first.size());
    EXPECT_EQ(reopened[0]->m_state, QVariant(QStringLiteral("part 2 page 3")));
    EXPECT_EQ(reopened[1]->m_state, QVariant(42));
    QWidget *active = nullptr;
    ui()->CS_activeWindow(&active);
    EXPECT_EQ(active, reopened[1]) << "the window that was on top is activated last";
    EXPECT_EQ(log.lines(QStringLiteral("load")), QStringList({"load 2", "load 3"}));
    EXPECT_EQ(service.m_lastUiEvent.load(), 2);
    EXPECT_EQ(log.lines(QStringLiteral("ui")).last(), QStringLiteral("ui pages 2"));
}

TEST_F(WindowState, HiddenWindowsActionsAndForeignWidgetsAreNotSavedAndScrollAreasAre)
{
    addOn->editors[1] = Editor::withFlags2(0x01); // kept
    addOn->editors[2] = Editor::withFlags(0x28);  // an action
    Editor scrolled;
    scrolled.inScrollArea = true;
    addOn->editors[3] = scrolled;
    start();
    QWidget *hidden = open(addOn->id(), 1);
    // Editor 1 is the kept one, so closing it leaves the hidden window that the save must skip.
    ui()->CS_closeEditor(hidden);
    QWidget *actionWidget = open(addOn->id(), 2);
    ASSERT_NE(actionWidget, nullptr);
    // Put into the workspace by someone else, the action's widget is still
    // no window to reopen.
    workspace()->addSubWindow(actionWidget)->show();
    QWidget *area = open(addOn->id(), 3);
    ASSERT_NE(qobject_cast<QScrollArea *>(area), nullptr);
    // A widget no editor opened; it has no key and must not be saved.
    workspace()->addSubWindow(new QWidget)->show();
    runDeferredDeletes();

    // Of the four widgets, only the scroll area of editor 3 is expected in the save.
    const QList<WindowRecord> saved = records(save());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].key.toString(), CUserInterfaceServer_KELVA::windowKey(3, addOn->id()));
    EXPECT_FALSE(saved[0].data.isValid()) << "the scroll area itself keeps no private state";
}

TEST_F(WindowState, AFlatGeometryReopensAHundredPixelsHighAndUnknownKeysOpenNothing)
{
    start();
    // No add-on 77 is registered, so this record must reopen nothing and must not stop the record
    // after it.
    const QString unknown = CUserInterfaceServer_KELVA::windowKey(9, addOnId(77));
    const QString known = CUserInterfaceServer_KELVA::windowKey(4, addOn->id());
    ASSERT_EQ(load(block({{unknown, QRect(0, 0, 100, 100), QVariant(), 0u},
                          {known, QRect(15, 25, 180, 1), QVariant(), 0u}})),
              KResult::Ok);
    EXPECT_TRUE(ui()->UI_reopenSavedEditorWindows());
    const QList<FakeEditor *> reopened = windows();
    ASSERT_EQ(reopened.size(), 1);
    EXPECT_EQ(reopened[0]->subId(), 4);
    // The saved height of 1 comes back as 100 while the width stays: 180 x 1 reopens at 180 x 100.
    EXPECT_EQ(reopened[0]->size(), QSize(180, 100));
}

// A load meanwhile reads the block to its end, so that the stream's next
// reader starts where the block ends, and lets the windows it read go.
TEST_F(WindowState, WhileWindowsReopenASaveWritesOnlyTheTerminatorAndALoadLetsTheWindowsGo)
{
    start();
    const QByteArray other = block({{CUserInterfaceServer_KELVA::windowKey(1, addOn->id()), QRect(0, 0, 50, 50),
                                     QVariant(), 0u}},
                                   QByteArray("NEXT"));
    QByteArray savedMeanwhile;
    QByteArray next;
    addOn->onPrivateLoad = [&] {
        savedMeanwhile = save();
        QDataStream in(other);
        in.setVersion(QDataStream::Qt_3_3);
        EXPECT_EQ(ui()->CS_loadViaStream(in), KResult::Ok);
        next.resize(4);
        EXPECT_EQ(in.readRawData(next.data(), 4), 4);
        // A broken block is told as it is at any other time.
        EXPECT_EQ(load(other.left(other.size() - 10)), KResult::Fail);
    };
    open(addOn->id(), 2);
    // Saving editor 2 and loading it back leaves one pending record, which the reopen after the
    // close then uses.
    ASSERT_EQ(load(save()), KResult::Ok);
    ui()->CS_closeEditor(nullptr);
    runDeferredDeletes();
    ui()->UI_reopenSavedEditorWindows();
    EXPECT_EQ(savedMeanwhile, block({}));
    EXPECT_EQ(next, QByteArray("NEXT"));
    ASSERT_EQ(windows().size(), 1);
    EXPECT_EQ(windows()[0]->subId(), 2);
    // Zero: the record read by the nested load was dropped, not kept for a later reopen.
    EXPECT_EQ(ui()->savedWindowCount(), 0);
}

TEST_F(WindowState, ABrokenBlockChangesNothingAndLoadingReselectsThePortsThePreferencesName)
{
    start();
    const QString key = CUserInterfaceServer_KELVA::windowKey(1, addOn->id());
    const QByteArray whole = block({{key, QRect(0, 0, 50, 50), QVariant(), 0u}});
    ASSERT_EQ(load(whole), KResult::Ok);
    EXPECT_EQ(ui()->savedWindowCount(), 1);
    // Cutting 6 bytes breaks the terminator; the load fails and the count is still the 1 left by
    // the whole block.
    EXPECT_EQ(load(whole.left(whole.size() - 6)), KResult::Fail);
    EXPECT_EQ(ui()->savedWindowCount(), 1);

    comp->prefs()->setProperty(8, kIn2.toString());
    comp->prefs()->setProperty(9, kOut2.toString());
    client.selector.clear();
    ASSERT_EQ(load(block({})), KResult::Ok);
    const QList<FakeHost::Selection> calls = client.selector.calls();
    ASSERT_FALSE(calls.isEmpty());
    QList<QUuid> chosen;
    for (const FakeHost::Selection &call : calls)
        if (call.action != MPPortAction::Release)
            chosen.append(call.port);
    EXPECT_TRUE(chosen.contains(kIn2));
    EXPECT_TRUE(chosen.contains(kOut2));
}

// A record whose values claim more than the block holds is refused before
// anything is allocated from the claim; the windows read before stay.
TEST_F(WindowState, ARecordThatClaimsMoreThanTheBlockHoldsChangesNothing)
{
    start();
    const QString key = CUserInterfaceServer_KELVA::windowKey(1, addOn->id());
    ASSERT_EQ(load(block({{key, QRect(0, 0, 50, 50), QVariant(), 0u}})), KResult::Ok);
    // Encodes one QVariant by itself, so a case can join a record from separately encoded values.
    const auto value = [](const QVariant &v) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_3_3);
        out << v;
        return bytes;
    };
    const QByteArray terminator = block({});
    const struct
    {
        const char *name;
        QByteArray record;
    } cases[] = {
        {"private data: a list of texts of a billion",
         value(key) + value(QRect(0, 0, 9, 9)) + QByteArray::fromHex("00000004 40C00000 00000000") + value(0u)},
        {"private data: a list of a billion values",
         value(key) + value(QRect(0, 0, 9, 9)) + QByteArray::fromHex("00000002 40000000 00000010 00000001") + value(0u)},
        {"a key of almost 2 GiB", QByteArray::fromHex("00000003 7FFFFFFE 0041")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The well-formed terminator after each case means the Fail comes from the case's record
        // alone.
        EXPECT_EQ(load(c.record + terminator), KResult::Fail);
        EXPECT_EQ(ui()->savedWindowCount(), 1);
    }
}

TEST_F(WindowState, ASaveOnAHostThreadReadsTheWindowsOnTheGuiThread)
{
    start();
    open(addOn->id(), 2);
    log.clear();
    QByteArray bytes;
    // Atomic because the saver thread writes it while the main thread polls it.
    std::atomic<bool> done{false};
    std::thread saver([&] {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_3_3);
        ui()->CS_saveViaStream(out);
        done = true;
    });
    // The main thread keeps processing events while it waits, so the work the save hands to the
    // GUI thread can run.
    EXPECT_TRUE(FakeHost::processEventsUntil([&] { return done.load(); }));
    // Joined before bytes is read, since the saver thread writes into it.
    saver.join();
    EXPECT_EQ(log.lines(QStringLiteral("save")), QStringList({"save 2 gui"}));
    EXPECT_EQ(records(bytes).size(), 1);
}
