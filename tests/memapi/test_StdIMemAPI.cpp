// The shared part of every IMemAPI: answers, lock, suspension, closing,
// associations, observers.
#include "FakeMemAPI.h"

#include "interfaces/IPrefsQuery_KELVA.h"
#include "memapi/CSimpleNotifier_KELVA.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QTimer>

#include <thread>

namespace {

TEST(IMemAPIKeys, ObserverKeyLayoutAndItsRange)
{
    // 0x01401802 equals 5·2^22 + 3·2^11 + 2, which agrees with the ranges checked below: the first
    // part takes 0..1023 and the other two 0..2047 each. Anything outside these ranges is refused,
    // negative values included.
    EXPECT_EQ(ObserverKey(5, 3, 2), 0x01401802u);
    EXPECT_TRUE(ObserverKeyValid(1023, 2047, 2047));
    // Each of these would share the key of another address.
    EXPECT_FALSE(ObserverKeyValid(1, 2048, 0));
    EXPECT_FALSE(ObserverKeyValid(1, 0, 2048));
    EXPECT_FALSE(ObserverKeyValid(1024, 0, 0));
    EXPECT_FALSE(ObserverKeyValid(-1, 0, 0));
    EXPECT_FALSE(ObserverKeyValid(0, -1, 0));
    EXPECT_FALSE(ObserverKeyValid(0, 0, -1));
    // A default-built address is empty: its count is zero and its address pointer is null.
    IMemAPI::TCompleteAddress none;
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.addresses, nullptr);
    // Pins the interface identifier, so any change to IID_IMemAPI fails this check.
    EXPECT_EQ(IID_IMemAPI(), K_GUID(0x276D36C7, 0xA738, 0x442A, 0xA2, 0xE4, 0xA5, 0x4D, 0x6C, 0x41, 0xE3, 0x04));
}

TEST(StdIMemAPI, DefaultAnswers)
{
    FakeMemAPI api;
    QStringList list;
    QString text;
    KRESULT err = 0;
    int value = 0;
    // Unsupported calls answer NotImplemented, while totalRecall with no arguments answers Fail
    // instead.
    EXPECT_EQ(api.MAPI_stringList(0, &list), KResult::NotImplemented);
    EXPECT_EQ(api.MAPI_performUndoRedo(true), KResult::NotImplemented);
    EXPECT_EQ(api.MAPI_totalRecall(nullptr, true, 0, nullptr, nullptr), KResult::Fail);
    EXPECT_EQ(api.MAPI_saveIStream(nullptr), KResult::NotImplemented);
    // Fixed defaults: one proxy is needed, there is no proxy object for index 1, and online is
    // reported as 1.
    EXPECT_EQ(api.MAPI_proxiesNeeded(), 1);
    EXPECT_EQ(api.MAPI_ioProxy(1), nullptr);
    EXPECT_EQ(api.MAPI_online(), 1);
    // meterTable returns 0 and reports NotImplemented through err rather than through its return
    // value.
    EXPECT_EQ(api.MAPI_meterTable(0, value, &err), 0);
    EXPECT_EQ(err, KResult::NotImplemented);
    // The flag is read back as a KRESULT: Fail while unset, Ok once it has been set to true.
    EXPECT_EQ(api.MAPI_ignoreIntermediateChanges(), KResult::Fail);
    api.MAPI_setIgnoreIntermediateChanges(true);
    EXPECT_EQ(api.MAPI_ignoreIntermediateChanges(), KResult::Ok);

    // With a null output no text can be written, and the call fails.
    EXPECT_EQ(api.MAPI_translateErrorCode(0, nullptr), KResult::Fail);
    api.MAPI_translateErrorCode(KResult::Fail, &text);
    EXPECT_EQ(text, QStringLiteral("error code:0x80000008"));
    // The text is the code in lowercase hexadecimal without leading zeros: 1223 becomes 0x4c7.
    api.MAPI_translateErrorCode(1223, &text);
    EXPECT_EQ(text, QStringLiteral("error code:0x4c7"));

    bool shown = false, enabled = false;
    // Both flags start false, so the check below shows that the default writes shown and enabled
    // as true even though it returns Fail.
    EXPECT_EQ(api.MAPI_getIndParamEditState(1, 2, 3, shown, enabled), KResult::Fail);
    EXPECT_TRUE(shown && enabled);
}

TEST(StdIMemAPI, EditorAssociationsAreKeyedByAddressAndIndex)
{
    FakeMemAPI api;
    // editor and subId start non-null and at 5, so the lookup below is seen to reset them when no
    // association exists.
    QUuid editor = QUuid::createUuid();
    int subId = 5;
    EXPECT_EQ(api.MAPI_getAssociatedEditor(5, 3, 2, 1, editor, subId), 0);
    EXPECT_TRUE(editor.isNull());
    EXPECT_EQ(subId, 0);

    const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
    api.MAPI_associateEditor(5, 3, 2, 1, first, 10);
    // A second association for the same address and index replaces the first, while index 2 keeps
    // its own entry.
    api.MAPI_associateEditor(5, 3, 2, 1, second, 11);
    api.MAPI_associateEditor(5, 3, 2, 2, first, 12);
    api.MAPI_getAssociatedEditor(5, 3, 2, 1, editor, subId);
    EXPECT_EQ(editor, second);
    EXPECT_EQ(subId, 11);
    api.MAPI_getAssociatedEditor(5, 3, 2, 2, editor, subId);
    EXPECT_EQ(subId, 12);
}

TEST(StdIMemAPI, SuspensionCountsAndClosingIsForGood)
{
    FakeMemAPI api;
    EXPECT_EQ(api.MAPI_blocked(), KResult::Fail);
    // Suspension nests: after two suspends and one resume, notifications are still blocked, and
    // only the second resume ends the suspension.
    api.MAPI_suspendNotifications(true);
    api.MAPI_suspendNotifications(true);
    api.MAPI_suspendNotifications(false);
    EXPECT_EQ(api.MAPI_blocked(), KResult::Ok);
    api.MAPI_suspendNotifications(false);
    EXPECT_EQ(api.MAPI_suspended(), KResult::Fail);

    // closingDown(false) only reads the state; once closingDown(true) has set it, it stays set.
    EXPECT_EQ(api.MAPI_closingDown(false), KResult::Fail);
    EXPECT_EQ(api.MAPI_closingDown(true), KResult::Ok);
    EXPECT_EQ(api.MAPI_closingDown(false), KResult::Ok);

    // After closing down, registering an observer still answers Ok, yet findObserver returns
    // nothing for that key.
    CSimpleNotifier_KELVA notifier;
    EXPECT_EQ(api.MAPI_registerObserver(&notifier, ObserverKey(1, 2, 3), nullptr), KResult::Ok);
    EXPECT_EQ(api.MAPI_findObserver(ObserverKey(1, 2, 3), nullptr), nullptr);
}

TEST(StdIMemAPI, TryLockFailsOnlyForOtherThreadsWhileHeld)
{
    FakeMemAPI api;
    // This thread takes the lock. Another thread's tryLock then fails, while this thread's own
    // tryLock succeeds and adds a second hold.
    api.MAPI_lock(true);
    KRESULT fromOther = 0;
    std::thread([&] { fromOther = api.MAPI_tryLock(); }).join();
    EXPECT_EQ(fromOther, KResult::Fail);
    EXPECT_EQ(api.MAPI_tryLock(), KResult::Ok);
    // Two releases are needed, one for the lock and one for the nested tryLock; only then can
    // another thread get it.
    api.MAPI_lock(false);
    api.MAPI_lock(false);
    // The other thread releases the lock it took before it ends.
    std::thread([&] {
        fromOther = api.MAPI_tryLock();
        api.MAPI_lock(false);
    }).join();
    EXPECT_EQ(fromOther, KResult::Ok);
}

// Minimal preferences: key 0 answers with device, every other key with an empty QVariant, and the
// remaining calls do nothing.
class Prefs : public IPrefsQuery_KELVA
{
public:
    QVariant device;
    QVariant getProperty(int key) const override { return key == 0 ? device : QVariant(); }
    QUuid getGUID(bool) const override { return QUuid(); }
    KRESULT setProperty(int, const QVariant &) override { return 0; }
    KRESULT getClientInfo(IMPClientInfo **) override { return KResult::Fail; }
    KRESULT writeToStream(QDataStream &) override { return 0; }
    KRESULT readFromStream(QDataStream &) override { return 0; }
    KRESULT writeUIPrefsToStream(QDataStream &) override { return 0; }
    KRESULT readUIPrefsFromStream(QDataStream &) override { return 0; }
};

// Exposes the protected device number that MAPI_associate stores.
class DeviceNumberProbe : public FakeMemAPI
{
public:
    unsigned char device() const { return m_deviceNumber; }
};

TEST(StdIMemAPI, AssociateTakesIndexZeroAndAValidDeviceNumber)
{
    DeviceNumberProbe api;
    Prefs prefs;
    // Index 1 is refused with InvalidArg, and no preferences are kept.
    EXPECT_EQ(api.MAPI_associate(nullptr, &prefs, 1, nullptr), KResult::InvalidArg);
    EXPECT_EQ(api.MAPI_prefs(), nullptr);

    // Each stored value is read back through key 0: 5 and 7 are kept, 9 and -1 give 0, and 0x105
    // gives 5, its low byte.
    const struct { int stored; unsigned char expected; } cases[] = {{5, 5}, {7, 7}, {9, 0}, {-1, 0}, {0x105, 5}};
    for (const auto &c : cases) {
        prefs.device = c.stored;
        EXPECT_EQ(api.MAPI_associate(nullptr, &prefs, 0, nullptr), KResult::Ok);
        EXPECT_EQ(api.device(), c.expected) << c.stored;
    }
    EXPECT_EQ(api.MAPI_prefs(), &prefs);
}

TEST(StdIMemAPI, WorkspaceIsGuarded)
{
    // The workspace pointer does not dangle: once the area is deleted, the call answers null and
    // Fail again.
    FakeMemAPI api;
    KRESULT err = 0;
    EXPECT_EQ(api.MAPI_workspace(&err), nullptr);
    EXPECT_EQ(err, KResult::Fail);
    auto *area = new QMdiArea;
    api.MAPI_setWorkspace(area);
    EXPECT_EQ(api.MAPI_workspace(&err), area);
    EXPECT_EQ(err, KResult::Ok);
    delete area;
    EXPECT_EQ(api.MAPI_workspace(&err), nullptr);
    EXPECT_EQ(err, KResult::Fail);
}

// hit() counts its calls in hits, and ping() gives slotSignal a signal to connect.
class Receiver : public QObject
{
    Q_OBJECT
public:
    int hits = 0;
public slots:
    void hit() { ++hits; }
signals:
    void ping();
};

TEST(StdIMemAPI, SignalSlotWiringToTheSessionObject)
{
    FakeMemAPI api;
    Receiver r;
    QObject *session = api.MAPI_qself();
    ASSERT_NE(session, nullptr);
    // Signal and slot names use the encoded form that Qt's SIGNAL and SLOT macros produce.
    // Connecting and then disconnecting both succeed, while an unknown signal fails.
    EXPECT_EQ(api.MAPI_signalSlot("2destroyed()", &r, "1hit()", true), KResult::Ok);
    EXPECT_EQ(api.MAPI_signalSlot("2destroyed()", &r, "1hit()", false), KResult::Ok);
    EXPECT_EQ(api.MAPI_signalSlot("2noSuchSignal()", &r, "1hit()", true), KResult::Fail);
    // For slotSignal, the session's slot comes first and the other object's signal second.
    EXPECT_EQ(api.MAPI_slotSignal("1deleteLater()", &r, "2ping()", true), KResult::Ok);

    bool phase = true;
    KRESULT offGui = 0;
    // Starts non-null, so the check below shows that the call wrote null.
    QTimer *made = reinterpret_cast<QTimer *>(1);
    // From another thread no timer is made, and Fail is reported.
    std::thread([&] { made = api.MAPI_blinkingTimer(nullptr, &offGui); }).join();
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(offGui, KResult::Fail);
    // On this thread the timer is created as a child of the session object, and the phase is reset
    // to false. Later calls return the same timer, with a 512 ms interval.
    QTimer *timer = api.MAPI_blinkingTimer(&phase, nullptr);
    EXPECT_FALSE(phase);
    EXPECT_EQ(timer->parent(), session);
    EXPECT_EQ(api.MAPI_blinkingTimer(nullptr, nullptr), timer);
    EXPECT_EQ(timer->interval(), 512);
}

} // namespace

#include "test_StdIMemAPI.moc"
