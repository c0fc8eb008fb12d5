/*
 * Checks the COM-style support code: K_GUID byte order and its round trip through QUuid,
 * InterlockedExchangeAdd over the full width of long and from several threads, the aborted-result
 * check, wide-string copies that the receiver frees with std::free, and CreateIUnknown. For
 * CreateIUnknown, the fixture registers a fake factory function and its type with the KCF plug-in
 * layer before each test and unregisters it afterwards. FakePlugIn's static mode sets how it
 * answers the query for IKInitialise and what Initialise returns, so one factory reaches every
 * path of creation. A static count of live instances lets TearDown prove that each created object
 * was released exactly once.
 */
#include "platform/KCFPlugIn.h"
#include "utilities/ComSupport.h"
#include "interfaces/GuidConversion.h"
#include "utilities/Utilities.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

const K_GUID kIMemAPI(0x276D36C7, 0xA738, 0x442A, 0xA2, 0xE4, 0xA5, 0x4D, 0x6C, 0x41, 0xE3, 0x04);

// The 32-bit and 16-bit fields must be stored most significant byte first, in the order the
// textual GUID form reads, and fromBytes must rebuild an equal GUID from those 16 bytes.
TEST(KGuid, HoldsTheBytesOfItsTextualForm)
{
    const uint8_t expected[16] = {0x27, 0x6D, 0x36, 0xC7, 0xA7, 0x38, 0x44, 0x2A,
                                  0xA2, 0xE4, 0xA5, 0x4D, 0x6C, 0x41, 0xE3, 0x04};
    EXPECT_EQ(0, std::memcmp(kIMemAPI.bytes, expected, 16));
    EXPECT_EQ(kIMemAPI, K_GUID::fromBytes(expected));
}

TEST(KGuid, RoundTripThroughQUuid)
{
    const QUuid uuid = Guid2QUuid(kIMemAPI);
    EXPECT_EQ(uuid.toString(), QStringLiteral("{276d36c7-a738-442a-a2e4-a54d6c41e304}"));
    // toRfc4122 gives the UUID bytes in network order, so this equality shows that K_GUID and
    // QUuid agree on byte layout, not just on text.
    EXPECT_EQ(uuid.toRfc4122(), QByteArray(reinterpret_cast<const char *>(kIMemAPI.bytes), 16));
    EXPECT_EQ(QUuid2Guid(uuid), kIMemAPI);
    // A known interface id parsed from text must equal IKInitialise::iid, which ties the
    // conversion to ids used elsewhere.
    EXPECT_EQ(QUuid2Guid(QUuid(QStringLiteral("{814b47e3-f1bf-4f0b-bfa4-2f52c04383b7}"))), IKInitialise::iid);
    EXPECT_TRUE(QUuid2Guid(QUuid()).isNull());
    EXPECT_TRUE(Guid2QUuid(K_GUID()).isNull());
}

TEST(InterlockedExchangeAdd, ReturnsTheOldValueOverTheWholeLong)
{
    long x = 3;
    EXPECT_EQ(InterlockedExchangeAdd(&x, 5), 3);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(InterlockedExchangeAdd(&x, 0), 8);
    EXPECT_EQ(x, 8);

    // Adding 1 to 0x7FFFFFFF must give 0x80000000 in the long, not a value cut to 32 bits.
    long big = 0x7FFFFFFFL;
    InterlockedExchangeAdd(&big, 1);
    EXPECT_EQ(big, 0x80000000L) << "the add must not wrap at 32 bits";
}

// Four threads each add 2 and then subtract 1, 20000 times, so the total is 4 × 20000 × (2 − 1) =
// 80000 only if no update is lost. The final read is an add of 0, so it goes through the same
// atomic call.
TEST(InterlockedExchangeAdd, CountsFromManyThreads)
{
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&counter] {
            for (int i = 0; i < 20000; ++i) {
                InterlockedExchangeAdd(&counter, 2);
                InterlockedExchangeAdd(&counter, -1);
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(InterlockedExchangeAdd(&counter, 0), 4 * 20000);
}

// Both KResult::Aborted converted to long, which keeps its sign, and the positive long 0x80000007
// must count as aborted. The next code up, Fail, zero, another plain number and the negated 1223
// must not.
TEST(Utilities, Aborted)
{
    struct Case { long code; bool aborted; };
    const Case cases[] = {
        {1223, true},
        {long(KResult::Aborted), true}, // a 32-bit result widened with its sign
        {0x80000007L, true},            // the number as written
        {long(KResult::Fail), false},
        {0x80000008L, false},
        {0, false},
        {1460, false},
        {-1223, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NS_Utilities::aborted(c.code), c.aborted) << std::hex << c.code;
}

TEST(Utilities, MainThreadRunningIsFalseWithoutApplication)
{
    EXPECT_FALSE(NS_Utilities::mainThreadRunning());
}

// Even for null or empty input, CreateOLEString must return a block holding just the terminator
// that the caller can free. allocOLEString with a null source and a length of -1 gives null.
TEST(OLEString, NullAndEmptySourcesGiveTheTerminatorOnly)
{
    EXPECT_EQ(NS_Utilities::wideStrLen(nullptr), 0);

    ushort *fromNull = CreateOLEString(static_cast<const ushort *>(nullptr));
    ASSERT_NE(fromNull, nullptr);
    EXPECT_EQ(fromNull[0], 0);
    std::free(fromNull);

    ushort *fromEmpty = CreateOLEString(QString());
    ASSERT_NE(fromEmpty, nullptr);
    EXPECT_EQ(fromEmpty[0], 0);
    std::free(fromEmpty);

    EXPECT_EQ(allocOLEString(nullptr, -1), nullptr);
}

TEST(OLEString, CopiesAllUnitsIncludingSurrogatePairs)
{
    // The last character takes four bytes in UTF-8 and a surrogate pair in UTF-16, so the length
    // check counts 16-bit units, not characters.
    const QString text = QString::fromUtf8("Zantor \xC3\xBC \xE2\x82\xAC \xF0\x9F\x8E\xB9");
    ushort *copy = CreateOLEString(text);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(NS_Utilities::wideStrLen(copy), text.size());
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(copy)), text);

    // The copy of a copy is a new block the receiver frees on its own.
    ushort *again = CreateOLEString(copy);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, copy);
    std::free(copy);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(again)), text);
    std::free(again);

    // Only the first 3 units of "abcdef" are copied, and a terminator is added after them, which
    // gives "abc".
    ushort *part = allocOLEString(reinterpret_cast<const ushort *>(u"abcdef"), 3);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(part)), QStringLiteral("abc"));
    std::free(part);
}

// A plug-in object whose answer to the initialisation interface is set by
// each case.
enum class InitMode { NotServed, Succeeds, Fails, QueryGivesNoPointer };

// An instance starts with one reference, which goes to whoever gets it from the factory. alive
// counts live instances across all cases, and last points at the newest one so a test can inspect
// what CreateIUnknown built.
class FakePlugIn final : public IKInitialise
{
public:
    static inline std::atomic<int> alive{0};
    static inline InitMode mode = InitMode::NotServed;
    static inline FakePlugIn *last = nullptr;

    FakePlugIn() { ++alive; last = this; }
    ~FakePlugIn() { --alive; last = nullptr; }

    // *out is cleared first, so every refusal leaves no pointer behind. QueryGivesNoPointer
    // reports Ok with a null pointer, and the cases below expect that to end in no instance.
    KRESULT QueryInterface(K_GUID iid, void **out) override
    {
        *out = nullptr;
        if (iid != IKInitialise::iid || mode == InitMode::NotServed)
            return KResult::NoInterface;
        if (mode == InitMode::QueryGivesNoPointer)
            return KResult::Ok;
        AddRef();
        *out = static_cast<IKInitialise *>(this);
        return KResult::Ok;
    }
    uint32_t AddRef() override { return ++m_refs; }
    // When the count reaches zero the object deletes itself, and its destructor lowers alive,
    // which the fixture checks afterwards.
    uint32_t Release() override
    {
        const uint32_t n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }
    // Stores the ids it was given, so a case can check that CreateIUnknown passes the factory and
    // type ids in that order.
    KRESULT Initialise(K_GUID factoryId, K_GUID typeId) override
    {
        m_factory = factoryId;
        m_type = typeId;
        return mode == InitMode::Fails ? KResult::Fail : KResult::Ok;
    }

    uint32_t refs() const { return m_refs; }
    K_GUID m_factory;
    K_GUID m_type;

private:
    std::atomic<uint32_t> m_refs{1};
};

// kOtherType differs from kType only in its last byte. The factory function builds both, but only
// kType is registered, so asking for kOtherType tests the registration and not the function.
const K_GUID kFactory(0x1B6E0C2A, 0x51D4, 0x4E21, 0x9A, 0x3C, 0x0D, 0x6F, 0x21, 0x88, 0x47, 0x10);
const K_GUID kType(0x5F0D9B11, 0x7A2E, 0x4C3B, 0x8E, 0x41, 0x6B, 0x02, 0x9D, 0x3A, 0x55, 0xC7);
const K_GUID kOtherType(0x5F0D9B11, 0x7A2E, 0x4C3B, 0x8E, 0x41, 0x6B, 0x02, 0x9D, 0x3A, 0x55, 0xC8);

// Returns a new instance holding one reference for either known type, and null for any other type.
void *fakeFactory(void *, KCF::UUIDRef type)
{
    if (std::memcmp(type->bytes, kType.bytes, 16) != 0 && std::memcmp(type->bytes, kOtherType.bytes, 16) != 0)
        return nullptr;
    IKUnknown *object = new FakePlugIn;
    return object;
}

class CreateIUnknownTest : public ::testing::Test
{
protected:
    // The factory function is registered before the type that names it; TearDown unregisters the
    // factory and then requires that no instance is still alive.
    void SetUp() override
    {
        const KCF::UUID factory = KCF::UUIDCreateFromUUIDBytes(kFactory.bytes);
        const KCF::UUID type = KCF::UUIDCreateFromUUIDBytes(kType.bytes);
        ASSERT_TRUE(KCF::PlugInRegisterFactoryFunction(&factory, fakeFactory));
        ASSERT_TRUE(KCF::PlugInRegisterPlugInType(&factory, &type));
    }
    void TearDown() override
    {
        const KCF::UUID factory = KCF::UUIDCreateFromUUIDBytes(kFactory.bytes);
        KCF::PlugInUnregisterFactory(&factory);
        EXPECT_EQ(FakePlugIn::alive, 0) << "an instance leaked or was released too often";
    }
};

// An object that does not serve IKInitialise is returned without initialisation. A failing
// Initialise, or a query that reports Ok without giving a pointer, must end in null with the
// instance already destroyed.
TEST_F(CreateIUnknownTest, ReturnsTheInstanceOrNullByItsInitialisation)
{
    struct Case { InitMode mode; bool created; bool initialised; };
    const Case cases[] = {
        {InitMode::NotServed, true, false},
        {InitMode::Succeeds, true, true},
        {InitMode::Fails, false, true},
        {InitMode::QueryGivesNoPointer, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        FakePlugIn::mode = c.mode;
        IKUnknown *instance = CreateIUnknown(kType, kFactory);
        if (!c.created) {
            EXPECT_EQ(instance, nullptr);
            EXPECT_EQ(FakePlugIn::alive, 0);
            continue;
        }
        ASSERT_NE(instance, nullptr);
        FakePlugIn *plugIn = FakePlugIn::last;
        ASSERT_EQ(static_cast<IKUnknown *>(plugIn), instance);
        // CreateIUnknown must have released the reference its query added, leaving only the
        // caller's.
        EXPECT_EQ(plugIn->refs(), 1u) << "the caller holds the only reference";
        if (c.initialised) {
            EXPECT_EQ(plugIn->m_factory, kFactory);
            EXPECT_EQ(plugIn->m_type, kType);
        }
        EXPECT_EQ(instance->Release(), 0u);
    }
}

TEST_F(CreateIUnknownTest, NoInstanceForUnknownFactoryOrType)
{
    FakePlugIn::mode = InitMode::Succeeds;
    // Passing kType as the factory id names a factory that was never registered.
    EXPECT_EQ(CreateIUnknown(kType, kType), nullptr);
    // The factory makes this type, but never announced it.
    EXPECT_EQ(CreateIUnknown(kOtherType, kFactory), nullptr);
    EXPECT_EQ(FakePlugIn::alive, 0);
}

} // namespace
