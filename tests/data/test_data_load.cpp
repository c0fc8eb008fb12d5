// The reference data folder through the editor's own loaders. The checks of
// test_data_syntax and test_data_layout read the files with a reader of
// their own; this one holds them against the code: both memory maps build,
// every symbolic name finds its parameter, effect types relabel their
// parameters through the links, the voice memory has the record sizes the
// library files expect. Loaders that land later join here.
#include "DefinitionFile.h"
#include "SymbolTable.h"

#include "files/VoiceConversionTables.h"
#include "files/XjfLayout.h"
#include "model/CIniFileJob.h"
#include "interfaces/TMIDIProxyInOut.h"
#include "model/CPrmCtrl.h"
#include "remote/CRemoteCtrlMng.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <memory>
#include <string>
#include <vector>

using namespace datatest;

namespace {

const QString kData = QStringLiteral(KELVA_DATA_DIR);
const QString kRoot = kData + QStringLiteral("/VOZIVUDI/RX1_2");

struct Maps {
    CPrmCtrl multi;
    CPrmCtrl voice;
    bool multiOk = false;
    bool voiceOk = false;
};

// Both maps, built once for the whole program as the parameter memory root
// builds and links them (the definition-file cache parses every path once).
Maps &maps()
{
    static std::unique_ptr<Maps> m = [] {
        auto built = std::make_unique<Maps>();
        CPrmCtrl::setModuleFolder(kData);
        CRemoteCtrlMng::attach(built->multi);
        built->multiOk = built->multi.CreatePrmCtrl(0);
        built->voiceOk = built->voice.CreatePrmCtrl(1);
        CPrmCtrl::setModuleFolder(QString());
        built->multi.SetVoiceMap(&built->voice);
        built->voice.SetLinkedMap(&built->multi);
        built->voice.SetBoardsAndStyles(false);
        built->multi.SuppressMIDI(true);
        built->voice.SuppressMIDI(true);
        return built;
    }();
    return *m;
}

QByteArray addressOf(const Symbol &sym, int part)
{
    QByteArray a(3, '\0');
    if (sym.element == 55) {
        a[0] = char(0x37);
        a[1] = char(part);
    } else {
        a[0] = char(sym.element >> 8);
        a[1] = char(sym.element & 0xFF);
    }
    a[2] = char(sym.param);
    return a;
}

uchar *bytes(QByteArray &a)
{
    return reinterpret_cast<uchar *>(a.data());
}

QString nameAt(CPrmCtrl &map, int hi, int mid, int low)
{
    QByteArray a(3, '\0');
    a[0] = char(hi);
    a[1] = char(mid);
    a[2] = char(low);
    QString name;
    map.GetPrmName(0, bytes(a), name);
    return name.trimmed();
}

// An effect type as the library converters write it, MSB x 256 + LSB (0x140
// is the byte pair 01 40), as the 14-bit value of its two 7-bit bytes.
constexpr int type14(int type)
{
    return (type >> 8) << 7 | (type & 0xFF);
}

// Writes a style-4 value (a 14-bit number in two 7-bit bytes) with its links.
bool writeLinked(CPrmCtrl &map, int hi, int mid, int low, int value)
{
    QByteArray a(3, '\0');
    a[0] = char(hi);
    a[1] = char(mid);
    a[2] = char(low);
    QByteArray d(2, '\0');
    d[0] = char((value >> 7) & 0x7F);
    d[1] = char(value & 0x7F);
    bool linked = false;
    return map.SetData(0, bytes(a), bytes(d), linked, LINK_ON, MIDI_OFF, false, 0) && linked;
}

// Reverb, chorus and the two insertion effects of the multi: their type
// addresses and the types a fresh multi starts with.
const struct MultiEffect {
    int mid;
    int defaultType;
} kMultiEffects[] = {{0x01, 0x100}, {0x02, 0x500}, {0x03, 0x800}, {0x04, 0x800}};

void restoreDefaultEffects(CPrmCtrl &multi)
{
    for (const MultiEffect &e : kMultiEffects)
        ASSERT_TRUE(writeLinked(multi, 0x36, e.mid, 0x00, type14(e.defaultType))) << e.mid;
}

} // namespace

TEST(DataLoad, EveryFileOpensThroughTheReaderWithItsNamedSections)
{
    QDirIterator it(kRoot, {QStringLiteral("*.tpm"), QStringLiteral("*.ini"), QStringLiteral("*.vcl")},
                    QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        SCOPED_TRACE(qPrintable(path));
        CIniFileJob job(path);
        ASSERT_TRUE(job.Opened());
        // Every section the strict reader sees, the editor's reader finds,
        // and each list row names a section found after that list.
        const DefinitionFile f = DefinitionFile::read(path);
        for (const Section &s : f.sections) {
            ASSERT_TRUE(job.GetSection(s.name.constData(), nullptr)) << s.name.constData();
            if (!s.has("size"))
                continue;
            int size = -1;
            ASSERT_TRUE(job.GetItem("size", size));
            EXPECT_EQ(size, s.number("size").value_or(-2)) << s.name.constData();
        }
        for (const char *list : {"DispStyleList", "AssignStyleDataList", "voice_memory_template"}) {
            const Section *s = f.section(list);
            if (!s)
                continue;
            for (const QByteArray &name : s->rows())
                EXPECT_TRUE(job.GetSection(name.constData(), list)) << name.constData();
        }
    }
    EXPECT_GE(files, 6);
}

TEST(DataLoad, BothMemoryMapsBuild)
{
    Maps &m = maps();
    ASSERT_TRUE(m.multiOk);
    ASSERT_TRUE(m.voiceOk);
    // The multi (with the program select and the two voice memory blocks),
    // the voice edit buffers and the edit-only voice blocks.
    EXPECT_EQ(m.multi.GetBlkCount(), 11 + 13 + 3);
    EXPECT_EQ(m.voice.GetBlkCount(), 13 + 3);
    EXPECT_EQ(m.multi.GetVoiceMemCategorySize(), 4);
    EXPECT_EQ(m.voice.GetVoiceMemCategorySize(), 11);
    // The multi map's remote surface read its template: it runs.
    EXPECT_TRUE(m.multi.GetRemoteCtrlMng()->isActive());
}

// Every loader of the multi map reads real tables: the plug-in board with its
// voice list and tables, the copy and special rules, the write template and
// the program-change type.
TEST(DataLoad, EveryLoaderOfTheMultiMapReadsItsTables)
{
    Maps &m = maps();
    ASSERT_TRUE(m.multiOk) << m.multi.GetLoadError().toStdString();
    CPlugInBoardBlk *boards = m.multi.GetPlugInBoardBlk();
    ASSERT_EQ(m.multi.GetPlugInBoardNum(), 1) << boards->SkippedBoards().join(QLatin1Char('\n')).toStdString();
    PLUGIN_BOARD_INFO board;
    ASSERT_TRUE(m.multi.GetPlugInBoardInfo(1, board));
    EXPECT_EQ(board.name, QStringLiteral("PB-WV1 Wave Board"));
    // The voice list reaches its voices through a range section.
    EXPECT_EQ(boards->GetLSBCount(0, 100), 2);
    EXPECT_NE(boards->GetVoiceName(0, 100, 1, 70), QStringLiteral("Silence"));
    // The board's identity has a name through the board table, and its
    // own tables (from style 500) show while it is selected.
    QByteArray identity = QByteArray::fromHex("000003");
    uchar boardBytes[3] = {100, 0, 20};
    char text[CIniFileJob::TokenBufferSize] = {};
    ASSERT_TRUE(m.multi.GetValToStr(0, bytes(identity), boardBytes, text));
    EXPECT_STREQ(text, "PB-WV1 Wave Board");
    QByteArray wave = QByteArray::fromHex("380000");
    uchar first[1] = {0};
    m.multi.SelectPlugInBoard(0, false);
    EXPECT_TRUE(m.multi.GetValToStr(0, bytes(wave), first, text));
    EXPECT_STREQ(text, "Saw");
    m.multi.SelectPlugInBoard(-1, false);
    EXPECT_STRNE(text, "");

    const CCopyPrmInfo *copies = m.multi.GetCopyPrmInfo();
    EXPECT_EQ(copies->GetRepeatCount(), 16);
    EXPECT_TRUE(copies->SkipReason().isEmpty()) << copies->SkipReason().toStdString();
    const CCopyBlkInfo *blocks = m.multi.GetCopyBlkInfo();
    ASSERT_EQ(blocks->GetRuleCount(), 1) << blocks->SkipReason().toStdString();
    EXPECT_EQ(blocks->GetCopyBlkAdrsNum(0), 2);
    EXPECT_EQ(CCopyBlkInfo::RepeatCount(blocks->GetBankAdrsInfo(0, CCopyBlkInfo::Trigger)), 16);
    EXPECT_EQ(CCopyBlkInfo::RepeatAddress(blocks->GetBankAdrsInfo(0, CCopyBlkInfo::Trigger), 15).toHex(), "370f02");
    EXPECT_FALSE(blocks->IsMemoryFull(0, 100));
    EXPECT_TRUE(blocks->IsMemoryFull(0, 101));
    bool budget = false;
    EXPECT_EQ(blocks->GetMemorySize(0, -1, budget), 0);
    EXPECT_TRUE(budget);
    EXPECT_EQ(m.multi.GetSpecialPrmInfo()->GetRuleCount(), 1);
    const PARAM_INFO *write = m.multi.GetVceMem()->GetWriteParamInfo(0);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->rows.size(), 2);

    // The program select block sends program changes on the map's channel.
    CPrmCtrl map;
    CPrmCtrl::setModuleFolder(kData);
    ASSERT_TRUE(map.CreatePrmCtrl(0));
    CPrmCtrl::setModuleFolder(QString());
    struct Port : TMIDIProxyInOut {
        int read(int, const void *, bool, bool) override { return 0; }
        int write(int count, const void *data) override
        {
            sent.append(QByteArray(static_cast<const char *>(data), count));
            return 1;
        }
        QUuid portIdentity(int) const override { return QUuid(); }
        KRESULT selectPorts(const QUuid[2], int) override { return KResult::Ok; }
        void setReceiveChannelMessages(bool) override {}
        bool receiveChannelMessages() const override { return false; }
        QList<QByteArray> sent;
    } port;
    map.SetMIDI(&port, 0);
    map.SetMidiCh(2);
    QByteArray program = QByteArray::fromHex("3A0000");
    uchar five[1] = {5};
    bool linked = false;
    ASSERT_TRUE(map.SetData(0, bytes(program), five, linked, LINK_ON, MIDI_ON, false, 0xFF));
    ASSERT_EQ(port.sent.size(), 1);
    EXPECT_EQ(port.sent.first().toHex(), "c20500");
    ASSERT_TRUE(map.GetValToStr(0, bytes(program), five, text));
    EXPECT_STREQ(text, "6");
}

TEST(DataLoad, EverySymbolicNameFindsAShownParameter)
{
    Maps &m = maps();
    ASSERT_TRUE(m.multiOk);
    for (const Symbol &sym : symbols()) {
        for (int part = 0; part < (sym.element == 55 ? 16 : 1); ++part) {
            QByteArray a = addressOf(sym, part);
            PRMINFO info;
            ASSERT_TRUE(m.multi.GetPrmInfo(0, bytes(a), info)) << sym.name << " part " << part;
            EXPECT_NE(quint16(info.dispStyle), 0xFFFF) << sym.name;
            EXPECT_FALSE(info.name.trimmed().isEmpty() && sym.element == 55) << sym.name;
        }
    }
}

TEST(DataLoad, PartStatusesKeepToTheirRules)
{
    Maps &m = maps();
    ASSERT_TRUE(m.multiOk);
    // At most three parts on the insertion effects.
    for (int part = 0; part < 4; ++part)
        m.multi.SetInsertStatus(part, true);
    EXPECT_TRUE(m.multi.IsInsertStatus(0));
    EXPECT_TRUE(m.multi.IsInsertStatus(2));
    EXPECT_FALSE(m.multi.IsInsertStatus(3));
    m.multi.SetInsertStatus(15, false);
    for (int part = 0; part < 3; ++part)
        m.multi.SetInsertStatus(part, false);
    EXPECT_FALSE(m.multi.IsInsertStatus(0));
    // Part switches: arpeggio (1) starts off, the controller switches on.
    for (int part = 0; part < 16; ++part) {
        EXPECT_FALSE(m.multi.IsPartSwitchStatus(part, 1)) << part;
        for (int sw : {2, 3, 4, 8, 9, 11, 13, 16, 22})
            EXPECT_TRUE(m.multi.IsPartSwitchStatus(part, sw)) << part << " " << sw;
    }
    m.multi.SetPartSwitchStatus(5, 22, false);
    EXPECT_FALSE(m.multi.IsPartSwitchStatus(5, 22));
    m.multi.SetPartSwitchStatus(5, 22, true);
    EXPECT_TRUE(m.multi.IsPartSwitchStatus(5, 22));
}

TEST(DataLoad, EffectTypesRelabelTheirParameters)
{
    Maps &m = maps();
    ASSERT_TRUE(m.multiOk);
    m.multi.ResetLink();
    EXPECT_EQ(nameAt(m.multi, 0x36, 0x01, 0x02), QStringLiteral("Reverb Time"));
    EXPECT_EQ(nameAt(m.multi, 0x36, 0x02, 0x02), QStringLiteral("LFO Frequency"));

    ASSERT_TRUE(writeLinked(m.multi, 0x36, 0x02, 0x00, type14(0x200))); // chorus block: Delay LCR
    EXPECT_EQ(nameAt(m.multi, 0x36, 0x02, 0x02), QStringLiteral("Delay Time L"));
    ASSERT_TRUE(writeLinked(m.multi, 0x36, 0x01, 0x00, 0)); // reverb: No Effect
    for (int n = 1; n <= 16; ++n)
        EXPECT_TRUE(nameAt(m.multi, 0x36, 0x01, 2 * n).isEmpty()) << n; // hidden knobs
    ASSERT_TRUE(writeLinked(m.multi, 0x36, 0x01, 0x00, type14(0x140))); // reverb: Ambience 1
    EXPECT_EQ(nameAt(m.multi, 0x36, 0x01, 0x02), QStringLiteral("Room Size"));
    ASSERT_TRUE(writeLinked(m.multi, 0x36, 0x03, 0x00, type14(0xC00))); // insertion A: Compressor 1
    EXPECT_EQ(nameAt(m.multi, 0x36, 0x03, 0x02), QStringLiteral("Attack"));
    EXPECT_TRUE(nameAt(m.multi, 0x36, 0x03, 0x0C).isEmpty());
    ASSERT_TRUE(writeLinked(m.multi, 0x36, 0x11, 0x00, 256)); // master effect: Compressor
    EXPECT_EQ(nameAt(m.multi, 0x36, 0x11, 0x08), QStringLiteral("Ratio"));
    // Back to the defaults for the other tests.
    restoreDefaultEffects(m.multi);
    ASSERT_TRUE(writeLinked(m.multi, 0x36, 0x11, 0x00, 0));
    EXPECT_EQ(nameAt(m.multi, 0x36, 0x01, 0x02), QStringLiteral("Reverb Time"));
}


TEST(DataLoad, VoiceMemoryHasTheLibraryRecordSizes)
{
    Maps &m = maps();
    ASSERT_TRUE(m.multiOk);
    ASSERT_TRUE(m.voiceOk);
    int size = 0;
    ASSERT_NE(m.multi.GetVoiceMem(0, 0, &size), nullptr);
    EXPECT_EQ(size, 1292); // the multi record of the 2,048-byte image
    // Normal, drum and plug-in voices: the bytes of their block layouts.
    const int expected[] = {948, 948, 3915, 349, 349, 349, 948, 948, 948, 948, 3915};
    for (int c = 0; c < 11; ++c) {
        ASSERT_NE(m.voice.GetVoiceMem(short(c), 0, &size), nullptr) << c;
        EXPECT_EQ(size, expected[c]) << c;
    }
    // A fresh voice is named by its common block.
    EXPECT_EQ(m.voice.GetVoiceName(0, 0), QStringLiteral("Init Voice"));
    EXPECT_EQ(m.voice.GetVoiceName(2, 31), QStringLiteral("Init Drum"));
    EXPECT_EQ(m.voice.GetLibItemName(0, 0, 0, 5), QStringLiteral("Init Voice"));
    EXPECT_EQ(m.multi.GetVoiceName(0, 0), QStringLiteral("Init Multi"));
}

TEST(DataLoad, BulkItemsAndRequests)
{
    Maps &m = maps();
    ASSERT_TRUE(m.multiOk);
    ASSERT_TRUE(m.voiceOk);
    ASSERT_EQ(m.multi.GetBulkReqCategorySize(), 1);
    EXPECT_EQ(m.multi.GetBulkReqCategoryName(0), QStringLiteral("Multi"));
    EXPECT_EQ(m.multi.GetBulkOutCategoryName(0), QStringLiteral("Multi"));
    ASSERT_EQ(m.voice.GetBulkReqCategorySize(), m.voice.GetBulkOutCategorySize());
    const QStringList items = {QStringLiteral("Normal User 1"), QStringLiteral("Normal User 2"),
                               QStringLiteral("Drum User"),
                               QStringLiteral("Normal User 1 + 2 + Drum User")};
    ASSERT_EQ(m.voice.GetBulkReqCategorySize(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(m.voice.GetBulkReqCategoryName(i), items.at(i));
        EXPECT_EQ(m.voice.GetBulkOutCategoryName(i), items.at(i));
    }
    // One request per voice, and the combined item asks for all three banks.
    EXPECT_EQ(m.voice.GetBulkReqTotalNum(0), 128);
    EXPECT_EQ(m.voice.GetBulkReqTotalNum(2), 32);
    EXPECT_EQ(m.voice.GetBulkReqTotalNum(3), 128 + 128 + 32);
    EXPECT_EQ(m.multi.GetBulkReqTotalNum(0), 1);
}

namespace {

// Every named group of the blocks of a voice record layout, by name, at its
// byte position in the record (the blocks laid end to end as the library
// image holds them).
struct RecordGroup {
    int position = -1;
    int length = 0;
    QByteArray address;
};

QMap<QString, RecordGroup> recordGroups(CPrmCtrl &map, int layout)
{
    QMap<QString, RecordGroup> out;
    CBlkAdrs *layouts = map.GetBlkAdrs();
    int start = 0;
    for (int i = 0; i < layouts->GetBlkAdrsSize(layout); ++i) {
        const LIBVCEDATA_ADRS entry = layouts->GetVceDataFileBlk(layout, i);
        BLK blk;
        if (!entry.address || !map.GetBlk(entry.midiType, entry.address, blk))
            return {};
        for (int g = 0; g < blk.paramCount; ++g) {
            const BLKPRM &p = blk.params[g];
            const QString name = p.names ? p.names->at(0) : QString();
            if (!out.contains(name))
                out.insert(name, {start + p.dataOffset, p.length,
                                  p.address ? QByteArray(reinterpret_cast<const char *>(p.address), 3)
                                            : QByteArray()});
        }
        start += blk.rowCount;
    }
    return out;
}

} // namespace

TEST(DataLoad, SecondBlocksKeepEffectsAndControlsWhereTheConvertersWriteThem)
{
    Maps &m = maps();
    ASSERT_TRUE(m.voiceOk);
    const char *const effects[XjfLayout::kEffects] = {"Reverb", "Chorus", "Insertion A", "Insertion B"};
    // Voice layouts 0, 1 and 2 are the normal, drum and plug-in records.
    for (int kind = 0; kind < XjfLayout::kVoiceKinds; ++kind) {
        SCOPED_TRACE(kind);
        const QMap<QString, RecordGroup> groups = recordGroups(m.voice, kind);
        ASSERT_FALSE(groups.isEmpty());
        const XjfLayout::SecondBlock &second = XjfLayout::kSecondBlock[kind];
        // Position of a named group inside the second block, which follows
        // the common block.
        const auto at = [&groups](const QString &name, int length) {
            const RecordGroup g = groups.value(name);
            EXPECT_EQ(g.length, length) << qPrintable(name);
            return g.position < 0 ? -1 : g.position - XjfLayout::kCommonSize;
        };
        for (int e = 0; e < XjfLayout::kEffects; ++e) {
            const QString prefix = QString::fromLatin1(effects[e]);
            EXPECT_EQ(at(prefix + QStringLiteral(" Type"), 2), second.effect[e]) << effects[e];
            for (int n = 0; n < XjfLayout::kEffectParams; ++n)
                EXPECT_EQ(at(prefix + QStringLiteral(" Param %1").arg(n + 1), 2), second.effect[e] + 2 + 2 * n)
                    << effects[e] << " " << n;
        }
        for (int k = 0; k < second.controlSlots; ++k) {
            const int slot = second.controls + XjfLayout::kControlSlotSize * k;
            EXPECT_EQ(at(QStringLiteral("Control %1 Source").arg(k + 1), 1), slot + XjfLayout::kControlSource) << k;
            EXPECT_EQ(at(QStringLiteral("Control %1 Destination").arg(k + 1), 1),
                      slot + XjfLayout::kControlDestination) << k;
        }
        EXPECT_FALSE(groups.contains(QStringLiteral("Control %1 Source").arg(second.controlSlots + 1)));
        EXPECT_EQ(at(QStringLiteral("Effect Connection"), 1), XjfLayout::kConnection);
        if (kind == XjfLayout::Normal) {
            EXPECT_EQ(at(QStringLiteral("Effect Connection Sub"), 1), XjfLayout::kConnectionSub);
        }
        // The block keeps its size: the kind's next block starts right after it.
        const char *const next[XjfLayout::kVoiceKinds] = {"Element Sw", "Key Wave Sw", "Plg Board 0"};
        EXPECT_EQ(at(QString::fromLatin1(next[kind]), 1), second.size);
    }
}

// Converted voices keep the older formats' effect types (MSB x 256 + LSB).
// The conversion writes only the types of its list (a type it does not know
// becomes 0), and any of them may land in any effect of a voice. Each must
// have a name and lie in range wherever a type is kept: the four effects of
// every voice layout and of the multi, whose types also relabel their sixteen
// parameters through the links.
TEST(DataLoad, EveryEffectTypeTheConvertersWriteIsNamedInRangeAndLinked)
{
    namespace VC = VoiceConversion;
    Maps &m = maps();
    ASSERT_TRUE(m.voiceOk);
    ASSERT_TRUE(m.multiOk);
    struct TypeParameter {
        CPrmCtrl *map;
        QByteArray address;
        std::string where;
    };
    std::vector<TypeParameter> types;
    const char *const effects[XjfLayout::kEffects] = {"Reverb", "Chorus", "Insertion A", "Insertion B"};
    for (int kind = 0; kind < XjfLayout::kVoiceKinds; ++kind) {
        const QMap<QString, RecordGroup> groups = recordGroups(m.voice, kind);
        for (const char *effect : effects) {
            const std::string where = "voice layout " + std::to_string(kind) + ", " + effect;
            const QByteArray address = groups.value(QString::fromLatin1(effect) + QStringLiteral(" Type")).address;
            ASSERT_EQ(address.size(), 3) << where;
            types.push_back({&m.voice, address, where});
        }
    }
    for (const MultiEffect &e : kMultiEffects)
        types.push_back({&m.multi, QByteArray::fromHex("360000").replace(1, 1, QByteArray(1, char(e.mid))),
                         "multi effect 36 0" + std::to_string(e.mid)});

    for (int i = 0; i < VC::kEffectTypes; ++i) {
        const int type = VC::effectType(i);
        SCOPED_TRACE("type " + QByteArray::number(type, 16).toStdString());
        uchar midi[2] = {uchar(type >> 8), uchar(type & 0xFF)};
        for (TypeParameter &t : types) {
            uchar *a = bytes(t.address);
            PRMINFO info;
            ASSERT_TRUE(t.map->GetPrmInfo(0, a, info)) << t.where;
            ASSERT_EQ(info.length, 2) << t.where;
            uchar data[2] = {}, low[2] = {}, high[2] = {};
            ASSERT_TRUE(t.map->MidiToData(0, a, midi, data)) << t.where;
            ASSERT_TRUE(t.map->MidiToDataMin(0, a, info.minimum, low)) << t.where;
            ASSERT_TRUE(t.map->MidiToDataMax(0, a, info.maximum, high)) << t.where;
            const int value = data[0] << 8 | data[1];
            EXPECT_EQ(value, type14(type)) << t.where;
            EXPECT_GE(value, low[0] << 8 | low[1]) << t.where;
            EXPECT_LE(value, high[0] << 8 | high[1]) << t.where;
            QString text;
            EXPECT_TRUE(t.map->GetValToStr(0, a, data, text)) << t.where << ": no name";
            EXPECT_FALSE(text.trimmed().isEmpty()) << t.where;
        }
        for (const MultiEffect &e : kMultiEffects)
            EXPECT_TRUE(writeLinked(m.multi, 0x36, e.mid, 0x00, type14(type)))
                << "multi effect 36 0" << e.mid << ": no link entry";
    }
    restoreDefaultEffects(m.multi);
}
