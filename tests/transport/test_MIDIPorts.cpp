/*
 * Checks how TMIDITransport::MIDIPorts turns one direction of an accessor's port map into an array
 * of port entries in a caller's record, and checks CoCreateGuid. FakeAccessor holds an input map
 * and an output map, and it can report a port count that disagrees with them. Each test fills the
 * fake, calls MIDIPorts with a record, and reads the entries back. freeList then releases the
 * names and the array with std::free.
 */
#include "transport/TMIDITransport.h"
#include "transport/TransportGuid.h"

#include <gtest/gtest.h>

#include <QString>
#include <QUuid>

#include <cstdlib>

namespace {

// An accessor over a fixed map; count can be made to disagree with the map.
class FakeAccessor : public IMIDIPortAccessor
{
public:
    void Release() override { ++releases; }
    QUuid portIdentity(const QString &, bool) const override { return QUuid(); }
    QString portName(const QUuid &) const override { return QString(); }
    // With overrideCount set, the count comes from countOverride. A test can then report more
    // ports than the map holds, fewer, or a negative number.
    int numberOfPlugs(bool output) const override { return overrideCount ? countOverride : int(plugs(output)->size()); }
    TSystemMIDIMap *plugs(bool output) const override { return output ? &outputs : &inputs; }

    // These are mutable because plugs() is const but hands out a non-const pointer to them.
    mutable TSystemMIDIMap inputs;
    mutable TSystemMIDIMap outputs;
    bool overrideCount = false;
    int countOverride = 0;
    // Counts Release() calls. The ordering test expects MIDIPorts to make none.
    int releases = 0;
};

QString nameOf(const tagMPPORTENTRY &e)
{
    return e.name ? QString::fromUtf16(e.name) : QString();
}

// Frees every name, then the array, then zeroes the record. A second call on the same record then
// frees nothing, since std::free ignores nullptr.
void freeList(tagMPPORTDATA &d)
{
    for (int i = 0; i < d.count; ++i)
        std::free(d.entries[i].name);
    std::free(d.entries);
    d = tagMPPORTDATA{};
}

const QUuid idX = QUuid::fromString(QStringLiteral("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"));
const QUuid idY = QUuid::fromString(QStringLiteral("{8a6a5b1c-0000-4000-8000-00000000000b}"));

} // namespace

TEST(MIDIPorts, EntriesFollowTheValueTextOrder)
{
    FakeAccessor a;
    // The entries are inserted against their text order, so the checked order cannot come from
    // insertion.
    a.outputs.insert(idY, QStringLiteral("2;Y"));
    a.outputs.insert(idX, QStringLiteral("10;X;extra"));
    // This is an input entry. It must not appear when outputs are asked for.
    a.inputs.insert(QUuid::createUuid(), QStringLiteral("1;input only"));

    tagMPPORTDATA d{};
    TMIDITransport::MIDIPorts(&a, true, &d);
    ASSERT_EQ(d.count, 2);
    ASSERT_NE(d.entries, nullptr);
    // "10;" sorts before "2;": string order, not numeric.
    EXPECT_EQ(d.entries[0].port, 10);
    EXPECT_EQ(nameOf(d.entries[0]), QStringLiteral("X"));  // cut at the next ";"
    EXPECT_EQ(d.entries[0].identity,
              K_GUID(0x3f2504e0, 0x4f89, 0x11d3, 0x9a, 0x0c, 0x03, 0x05, 0xe8, 0x2c, 0x33, 0x01));
    EXPECT_EQ(d.entries[1].port, 2);
    EXPECT_EQ(nameOf(d.entries[1]), QStringLiteral("Y"));
    EXPECT_EQ(a.releases, 0);
    freeList(d);
}

TEST(MIDIPorts, LeavesTheRecordAloneOrEmpty)
{
    FakeAccessor a;
    a.inputs.insert(idX, QStringLiteral("1;X"));

    tagMPPORTDATA filled{};
    tagMPPORTENTRY existing{};
    filled.count = 7;
    filled.entries = &existing;
    // The record already has entries, so it is left alone. Count 7 and the caller's pointer both
    // survive, and the array is neither freed nor overwritten.
    TMIDITransport::MIDIPorts(&a, false, &filled);
    EXPECT_EQ(filled.count, 7);
    EXPECT_EQ(filled.entries, &existing);

    tagMPPORTDATA untouched{};
    untouched.count = 3;
    TMIDITransport::MIDIPorts(nullptr, false, &untouched);
    EXPECT_EQ(untouched.count, 3);
    TMIDITransport::MIDIPorts(&a, false, nullptr);  // must not crash

    tagMPPORTDATA empty{};
    // This fake has no outputs, so the record comes back with count 0 and no array.
    TMIDITransport::MIDIPorts(&a, true, &empty);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.entries, nullptr);
}

TEST(MIDIPorts, CountIsBoundedByTheMap)
{
    FakeAccessor a;
    a.inputs.insert(idX, QStringLiteral("1;X"));
    a.inputs.insert(idY, QStringLiteral("2;Y"));

    struct Case { int reported; int expected; };
    // A reported count above the map size is capped at the map's 2 entries. A smaller count takes
    // that many entries, and a negative count yields none. Every taken entry must have a name, so
    // no slot beyond the map is filled.
    for (const Case c : {Case{5, 2}, Case{1, 1}, Case{-3, 0}}) {
        a.overrideCount = true;
        a.countOverride = c.reported;
        tagMPPORTDATA d{};
        TMIDITransport::MIDIPorts(&a, false, &d);
        EXPECT_EQ(d.count, c.expected) << "reported " << c.reported;
        for (int i = 0; i < d.count; ++i)
            EXPECT_FALSE(nameOf(d.entries[i]).isEmpty());
        freeList(d);
    }
}

TEST(CoCreateGuid, NullPointerAndFreshIdentities)
{
    // A null target returns a failure result rather than Ok.
    EXPECT_EQ(CoCreateGuid(nullptr), KRESULT(0x80000001));
    K_GUID a, b;
    ASSERT_EQ(CoCreateGuid(&a), KResult::Ok);
    ASSERT_EQ(CoCreateGuid(&b), KResult::Ok);
    EXPECT_FALSE(a.isNull());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.bytes[6] >> 4, 4);  // a random identifier, version nibble in textual position
}
