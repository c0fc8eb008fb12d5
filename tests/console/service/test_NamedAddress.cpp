// Named addresses: the grammar, the symbolic table behind it and the
// two-digit hex reader, including texts that do not follow the grammar.
#include "service/NS_LookupUtility.h"
#include "service/NamedAddress.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr long kServiceChannels = 73;

long serviceChannels(short)
{
    return kServiceChannels;
}

// Holds the table active for a test, as the service does for its lifetime.
class NamedAddressTest : public ::testing::Test
{
protected:
    // Every fixture test holds one reference to the lookup table, so that names resolve;
    // LookupReferences shows that lookups fail while no reference is held.
    void SetUp() override { NS_LookupUtility::AddRef(); }
    // Balances SetUp, so the next test starts with a count of zero again.
    void TearDown() override { NS_LookupUtility::Release(); }

    // The result code of one parse, plus a copy of its alternatives that outlives the freed output
    // array.
    struct Parsed
    {
        KRESULT result = 0;
        std::vector<IMemAPI::TSingleAddress_KELVA> alternatives;
    };

    // Checks that the output is empty exactly when its pointer is null, copies the alternatives,
    // then frees the array with delete[], so no test has to own it.
    static Parsed parse(const QString &text)
    {
        IMemAPI::TCompleteAddress out;
        Parsed p;
        p.result = NS_NamedAddress::parse(out, &text, serviceChannels);
        EXPECT_EQ(out.count == 0, out.addresses == nullptr) << text.toStdString();
        p.alternatives.assign(out.addresses, out.addresses + out.count);
        delete[] out.addresses;
        return p;
    }
};

// One expected alternative, in the column order named at the top of the GrammarTable cases.
struct Alt
{
    int element, channel, param, firstServerChannel, channelCount;
};

struct GrammarCase
{
    const char *text;
    std::vector<Alt> expected;
};

void expectAlternatives(const char *text, const std::vector<IMemAPI::TSingleAddress_KELVA> &got,
                        const std::vector<Alt> &expected)
{
    // This is an ASSERT so that a size mismatch leaves the helper before the loop indexes past the
    // shorter vector.
    ASSERT_EQ(got.size(), expected.size()) << text;
    for (size_t i = 0; i < got.size(); ++i) {
        // Tags each failure with the text and the alternative's index, since one text can yield
        // several alternatives.
        SCOPED_TRACE(std::string(text) + " alternative " + std::to_string(i));
        EXPECT_EQ(got[i].element, expected[i].element);
        EXPECT_EQ(got[i].channel, expected[i].channel);
        EXPECT_EQ(got[i].param, expected[i].param);
        EXPECT_EQ(got[i].firstServerChannel, expected[i].firstServerChannel);
        EXPECT_EQ(got[i].channelCount, expected[i].channelCount);
    }
}

TEST_F(NamedAddressTest, GrammarTable)
{
    // The first group always spans server channels 0 to 73, taking its count from serviceChannels.
    // Each later group starts where the previous one ended, and its width is its leading hex pair.
    // In "...;10...;04...", "10" is 16 channels from 73, then "04" is 4 from 73+16=89. A marker
    // changes kPartVolume's param 13 into -14 with "@" and into -1014 with "#", and param 0 into
    // -1. In the first group a common record's element, such as 13840, is split into 54 and
    // channel 0x10. In later groups, as with kChoPan, the element 13826 is kept whole.
    const GrammarCase cases[] = {
        // element, channel, param, first server channel, channel count
        {"FEkMixPart/kPartVolume", {{55, -2, 13, 0, 73}}},
        {"fekMixPart/kPartVolume", {{55, -2, 13, 0, 73}}},
        // A common group's element carries the channel; the text's HH is overridden.
        {"00kCommon/kCommARPSw", {{54, 0, 22, 0, 73}}},
        {"05kCommon/kCommARPSw", {{54, 0, 22, 0, 73}}},
        {"7FkCommonEQ/kEQQ4", {{54, 0x10, 14, 0, 73}}},
        {"00kCommonMasterEF/kMasterEFSw", {{54, 0x11, 34, 0, 73}}},
        {"00kCommonReverb/kRevParam16", {{54, 1, 32, 0, 73}}},
        {"FEkMixPart/@kPartVolume", {{55, -2, -14, 0, 73}}},
        {"FEkMixPart/#kPartVolume", {{55, -2, -1014, 0, 73}}},
        {"03kMixPart/@kPartBankSelMSB", {{55, 3, -1, 0, 73}}},
        // No parameter name: the group's first record.
        {"00kEditorSwitches", {{1, 0, 0, 0, 73}}},
        {"02kEditorSwitches/", {{1, 2, 0, 0, 73}}},
        {"0AkEditorSwitches/kPartRibbonSw", {{2, 10, 22, 0, 73}}},
        // Unknown names give no address (element 0 param 0 is a real one),
        // with or without a marker, but keep their range of server channels.
        {"FEkMixPart/kNothing", {{-1, -1, -1, 0, 73}}},
        {"FEkNoGroup/kPartVolume", {{-1, -1, -1, 0, 73}}},
        {"FEkmixpart/kPartVolume", {{-1, -1, -1, 0, 73}}},
        {"FEkMixPart/@kNothing", {{-1, -1, -1, 0, 73}}},
        {"00kCommon/#kNothing", {{-1, -1, -1, 0, 73}}},
        {"00", {{-1, -1, -1, 0, 73}}},
        {"FEkMixPart/kNothing;10FEkMixPart/kPartPan;0402kMixPart/kNope",
         {{-1, -1, -1, 0, 73}, {55, -2, 14, 73, 16}, {-1, -1, -1, 89, 4}}},
        {"FEkMixPart/kPartVolume;10FEkMixPart/kPartPan",
         {{55, -2, 13, 0, 73}, {55, -2, 14, 73, 16}}},
        // Markers count in the first group only; further groups add up their ranges.
        {"01kMixPart/kPartPan;1002kMixPart/@kPartPan;0403kCommonChorus/kChoPan",
         {{55, 1, 14, 0, 73}, {55, 2, 14, 73, 16}, {13826, 3, 35, 89, 4}}},
        {"00kEditorSwitches;0805kEditorSwitches/kPartSolo",
         {{1, 0, 0, 0, 73}, {1, 5, 1, 73, 8}}},
    };
    // Every grammar case parses with Ok, even the ones whose names do not resolve.
    for (const GrammarCase &c : cases) {
        const Parsed p = parse(QString::fromLatin1(c.text));
        EXPECT_EQ(p.result, KResult::Ok) << c.text;
        expectAlternatives(c.text, p.alternatives, c.expected);
    }
}

// Text outside the grammar never reads past its end and gives a defined,
// empty result: a hex pair that is short or not hex, a stray "/", a 17th group.
TEST_F(NamedAddressTest, MalformedTextGivesEmptyResult)
{
    // One full group plus sixteen one-channel groups, "01" each, makes seventeen groups.
    QString seventeen = QStringLiteral("FEkMixPart/kPartVolume");
    for (int i = 0; i < 16; ++i)
        seventeen += QStringLiteral(";01FEkMixPart/kPartPan");

    // An empty text and a lone "F" still return Ok with no alternatives. Every other malformed
    // case returns InvalidArg, and none may leave alternatives behind.
    const struct
    {
        QString text;
        KRESULT result;
    } cases[] = {
        {QString(), KResult::Ok},
        {QStringLiteral("F"), KResult::Ok},
        {QStringLiteral("GEkMixPart/kPartVolume"), KResult::InvalidArg},
        {QStringLiteral("F;"), KResult::InvalidArg},
        {QStringLiteral(" 1kMixPart"), KResult::InvalidArg},
        {QStringLiteral("FEkMixPart/kPartVolume;1"), KResult::InvalidArg},
        {QStringLiteral("FEkMixPart/kPartVolume;10F"), KResult::InvalidArg},
        {QStringLiteral("FEkMixPart/kPartVolume;10ZZkMixPart"), KResult::InvalidArg},
        {QStringLiteral("FEkMixPart/kPartVolume/x"), KResult::InvalidArg},
        {QString::fromUtf8("F\u00e9kMixPart"), KResult::InvalidArg},
        {seventeen, KResult::InvalidArg},
    };
    // Each case runs through the fixture helper, which also checks the empty-equals-null rule on
    // the output.
    for (const auto &c : cases) {
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.result, c.result) << c.text.toStdString();
        EXPECT_TRUE(p.alternatives.empty()) << c.text.toStdString();
    }

    // Sixteen groups are the most that fit, and all are kept.
    const Parsed sixteen = parse(seventeen.section(QLatin1Char(';'), 0, 15));
    EXPECT_EQ(sixteen.result, KResult::Ok);
    ASSERT_EQ(sixteen.alternatives.size(), 16u);
    // Group 15 follows the first group's 73 channels and fourteen one-channel groups, so it starts
    // at 73+14=87.
    EXPECT_EQ(sixteen.alternatives[15].firstServerChannel, 73 + 14);

    IMemAPI::TCompleteAddress out;
    // A null text pointer is rejected, and the output is still left empty with a null pointer.
    EXPECT_EQ(NS_NamedAddress::parse(out, nullptr, serviceChannels), KResult::InvalidArg);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(out.addresses, nullptr);
}

TEST_F(NamedAddressTest, ZeroByteInNameDoesNotMatchShorterName)
{
    // The explicit length 24 keeps the zero byte, so the group name is "kMixPart", a zero byte and
    // "x". It must not resolve as kMixPart, but it still forms one alternative.
    const Parsed p = parse(QString::fromLatin1("FEkMixPart\0x/kPartVolume", 24));
    ASSERT_EQ(p.alternatives.size(), 1u);
    EXPECT_FALSE(NS_NamedAddress::isResolved(p.alternatives[0]));
}

// Exactly two hex digits are read, in either case, as a two's-complement byte: FE gives -2 and 80
// gives -128. The cursor moves past them only on success. "0:" and "@1" test the characters just
// outside 0-9 and A-F.
TEST(ReadHexSignedByte, ReadsTwoDigitsAsSignedByte)
{
    const struct
    {
        const char *text;
        int length;
        bool ok;
        int value;
    } cases[] = {
        {"FE", 2, true, -2}, {"fd", 2, true, -3}, {"7F", 2, true, 127}, {"80", 2, true, -128},
        {"0a", 2, true, 10}, {"00x", 3, true, 0},
        {"F", 1, false, 0}, {"", 0, false, 0}, {"G0", 2, false, 0}, {"0:", 2, false, 0},
        {"@1", 2, false, 0}, {" 1", 2, false, 0},
    };
    for (const auto &c : cases) {
        const char *cursor = c.text;
        // A sentinel value, so that a failed read can be shown to leave the output untouched.
        int8_t value = 99;
        // The end pointer is text plus length, so "F" and "" fail for lack of two characters, not
        // at a terminator.
        EXPECT_EQ(NS_NamedAddress::readHexSignedByte(cursor, c.text + c.length, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(cursor, c.text + 2) << c.text;
        } else {
            EXPECT_EQ(value, 99) << c.text;
            EXPECT_EQ(cursor, c.text) << c.text;
        }
    }
}

// The expected group sizes add up to 40+19+20+17+17+18+18+45+20 = 214.
TEST_F(NamedAddressTest, TableHoldsNineGroupsOf214Records)
{
    const NS_LookupUtility::Table &table = NS_LookupUtility::table();
    const std::map<std::string, size_t> sizes = {
        {"kCommon", 40}, {"kCommonReverb", 19}, {"kCommonChorus", 20}, {"kCommonInsA", 17},
        {"kCommonInsB", 17}, {"kCommonEQ", 18}, {"kCommonMasterEF", 18}, {"kMixPart", 45},
        {"kEditorSwitches", 20}};
    ASSERT_EQ(table.size(), 9u);
    size_t total = 0;
    std::string previous;
    // Each entry pairs a group name with its record array, which ends at the first record whose
    // name is null.
    for (const auto &g : table) {
        // Byte-wise order of the group names.
        EXPECT_LT(previous, std::string(g.first));
        previous = g.first;
        size_t n = 0;
        std::set<std::string> names;
        for (const NS_LookupUtility::valentry *r = g.second; r->name; ++r, ++n) {
            EXPECT_EQ(r->kind, 1) << r->name;
            EXPECT_LT(r->param, 256) << r->name;
            // Record names must be unique within a group; the same name may appear in other
            // groups.
            EXPECT_TRUE(names.insert(r->name).second) << "duplicate " << r->name;
        }
        EXPECT_EQ(n, sizes.at(g.first)) << g.first;
        total += n;
    }
    EXPECT_EQ(total, 214u);
}

TEST_F(NamedAddressTest, LookupAndReverseLookup)
{
    NS_LookupUtility::element_s e;
    // On success, lookup fills element, param and kind from the matching record.
    ASSERT_TRUE(NS_LookupUtility::lookup(e, "kEditorSwitches", "kPartFootCtrl2Sw"));
    EXPECT_EQ(e.element, 2);
    EXPECT_EQ(e.param, 16);
    EXPECT_EQ(e.kind, 1);
    ASSERT_TRUE(NS_LookupUtility::lookup(e, "kCommonInsB", "kInsBParam7"));
    // A common record keeps its whole element here; the split into 54 and a channel happens only
    // in the grammar's first group.
    EXPECT_EQ(e.element, 13828);
    EXPECT_EQ(e.param, 14);

    NS_LookupUtility::element_s untouched;
    untouched.element = 7;
    // A failed lookup, whether from a wrong name or a null one, leaves the output exactly as it
    // was.
    EXPECT_FALSE(NS_LookupUtility::lookup(untouched, "kMixPart", "kPartVolumeX"));
    EXPECT_FALSE(NS_LookupUtility::lookup(untouched, "kMixPar", nullptr));
    EXPECT_FALSE(NS_LookupUtility::lookup(untouched, nullptr, nullptr));
    EXPECT_EQ(untouched.element, 7);

    // Positions, not param values: position 13 of kMixPart is kPartVolume
    // (param 13), position 14 is kPartPan; the first group whose first record
    // matches is taken.
    QString group, name;
    NS_LookupUtility::element_s in;
    in.element = 55;
    in.kind = 1;
    // The param field is read as a position in the group's record array, so position 15 of
    // kMixPart is kPartDetune.
    in.param = 15;
    ASSERT_TRUE(NS_LookupUtility::reverselookup(in, group, name));
    EXPECT_EQ(group, QStringLiteral("kMixPart"));
    EXPECT_EQ(name, QStringLiteral("kPartDetune"));
    in.element = 1;
    // kEditorSwitches has 20 records, so 19 is its last position and 20 is past its end.
    in.param = 19;
    ASSERT_TRUE(NS_LookupUtility::reverselookup(in, group, name));
    EXPECT_EQ(name, QStringLiteral("kPartRibbonSw"));
    in.param = 20;
    EXPECT_FALSE(NS_LookupUtility::reverselookup(in, group, name));
    in.element = 2; // no group starts with a record of element 2
    in.param = 0;
    EXPECT_FALSE(NS_LookupUtility::reverselookup(in, group, name));
}

// A plain TEST with no fixture, so the reference count starts at zero. AddRef and Release return
// the new count.
TEST(LookupReferences, LookupsAnswerOnlyWhileReferenced)
{
    NS_LookupUtility::element_s e;
    EXPECT_FALSE(NS_LookupUtility::lookup(e, "kMixPart", "kPartPan"));
    EXPECT_EQ(NS_LookupUtility::AddRef(), 1);
    EXPECT_EQ(NS_LookupUtility::AddRef(), 2);
    EXPECT_EQ(NS_LookupUtility::Release(), 1);
    EXPECT_TRUE(NS_LookupUtility::lookup(e, "kMixPart", "kPartPan"));
    EXPECT_EQ(NS_LookupUtility::Release(), 0);
    EXPECT_FALSE(NS_LookupUtility::lookup(e, "kMixPart", "kPartPan"));
    // An unbalanced release does not leave the count negative.
    EXPECT_EQ(NS_LookupUtility::Release(), 0);
    EXPECT_EQ(NS_LookupUtility::AddRef(), 1);
    EXPECT_EQ(NS_LookupUtility::Release(), 0);

    // initializeLookup enables lookups and returns the same table that table() gives, and
    // terminateLookup disables them again.
    EXPECT_EQ(NS_LookupUtility::initializeLookup(), &NS_LookupUtility::table());
    EXPECT_TRUE(NS_LookupUtility::lookup(e, "kMixPart", "kPartPan"));
    NS_LookupUtility::terminateLookup();
    EXPECT_FALSE(NS_LookupUtility::lookup(e, "kMixPart", "kPartPan"));

    // Without the table every name is unknown.
    IMemAPI::TCompleteAddress out;
    const QString text = QStringLiteral("FEkMixPart/kPartVolume");
    // A missing table is not a parse error: the text still parses with Ok into one unresolved
    // alternative.
    EXPECT_EQ(NS_NamedAddress::parse(out, &text, serviceChannels), KResult::Ok);
    ASSERT_EQ(out.count, 1);
    EXPECT_FALSE(NS_NamedAddress::isResolved(out.addresses[0]));
    delete[] out.addresses;
}

TEST_F(NamedAddressTest, TranslateSymbolicNames)
{
    // A null list is accepted and does nothing.
    EXPECT_EQ(NS_NamedAddress::translateSymbolicNames(nullptr), KResult::Ok);

    // A first entry that is already resolved ends the work unchanged.
    IMemAPI::TSymbolQuery resolved[] = {{"kMixPart/kPartPan", 5, 9}, {"kMixPart/kPartPan", -1, 0},
                                        {nullptr, 0, 0}};
    EXPECT_EQ(NS_NamedAddress::translateSymbolicNames(resolved), KResult::Ok);
    EXPECT_EQ(resolved[0].element, 5);
    EXPECT_EQ(resolved[0].param, 9);
    EXPECT_EQ(resolved[1].element, -1);

    // A bare group name resolves to the group's first record, overwriting preset params such as 7
    // and 3. kCommMasterVol resolves to element 0 and param 0, which is a real address.
    IMemAPI::TSymbolQuery list[] = {
        {"kMixPart/kPartPan", -1, 0},
        {"kCommon/kCommKnobB", -1, 0},
        {"kEditorSwitches", -1, 7},
        {"kCommonEQ/@kEQQ5", -1, 0},
        {"kCommon/kCommMasterVol", -1, 3},
        {nullptr, -1, 0},
    };
    EXPECT_EQ(NS_NamedAddress::translateSymbolicNames(list), KResult::Ok);
    EXPECT_EQ(list[0].element, 55);
    EXPECT_EQ(list[0].param, 14);
    EXPECT_EQ(list[1].element, 13824); // not split: the caller gets the record's element
    EXPECT_EQ(list[1].param, 63);
    EXPECT_EQ(list[2].element, 1);
    EXPECT_EQ(list[2].param, 0);
    EXPECT_EQ(list[3].element, 13840);
    EXPECT_EQ(list[3].param, 18);
    EXPECT_EQ(list[4].element, 0);
    EXPECT_EQ(list[4].param, 0);

    // Unknown names get no address and are reported; the rest still resolve.
    IMemAPI::TSymbolQuery partly[] = {{"kMixPart/kNope", -1, 4}, {"kMixPart/kPartRcvSw3", -1, 0},
                                      {nullptr, 0, 0}};
    // An unknown name gets -1 in both element and param, and it makes the whole call return Fail.
    // Later entries are still translated.
    EXPECT_EQ(NS_NamedAddress::translateSymbolicNames(partly), KResult::Fail);
    EXPECT_EQ(partly[0].element, -1);
    EXPECT_EQ(partly[0].param, -1);
    EXPECT_EQ(partly[1].element, 55);
    EXPECT_EQ(partly[1].param, 33);
}

} // namespace
