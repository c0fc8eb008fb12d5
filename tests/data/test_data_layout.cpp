// What the data folder must agree on with code elsewhere: the library image
// offsets the converters work with (voice library of 522,624 bytes in the
// chunk-container layout, multi image of 2,048 bytes), the symbolic names of
// the service, the bulk framing and the bank tables.
#include "DefinitionFile.h"
#include "SymbolTable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <functional>

using namespace datatest;

namespace {

const QString kRoot = QStringLiteral(KELVA_DATA_DIR "/VOZIVUDI/RX1_2/");

const DefinitionFile &multiMap()
{
    static const DefinitionFile f = DefinitionFile::read(kRoot + QStringLiteral("MERX1_2.tpm"));
    return f;
}

const DefinitionFile &voiceMap()
{
    static const DefinitionFile f =
        DefinitionFile::read(kRoot + QStringLiteral("RX1_2(Voice)/VERX1_2.tpm"));
    return f;
}

quint32 be32(const QByteArray &b, qsizetype pos)
{
    return (quint32(quint8(b.at(pos))) << 24) | (quint32(quint8(b.at(pos + 1))) << 16)
        | (quint32(quint8(b.at(pos + 2))) << 8) | quint32(quint8(b.at(pos + 3)));
}

int hexNumber(const QByteArray &t)
{
    return t.toInt(nullptr, 16);
}

// One parameter group of a map, at the address of one of its repeats.
struct Param {
    QByteArray block;
    int offset = 0; // in block memory, this repeat included
    int length = 0;
    int assignStyle = 0;
    int displayStyle = 0;
    QByteArray name;
};

// A block: its section, byte count of a repeat ("size") and ranges.
struct Block {
    QByteArray section;
    int size = 0;
    int memSize = 0;
    struct Range {
        QByteArray start, end, low, high;
    };
    QList<Range> ranges;
};

struct Map {
    QList<Block> blocks;
    QMap<QByteArray, Param> params; // by 3-byte address, every repeat

    const Block *blockAt(const QByteArray &a) const
    {
        for (const Block &b : blocks)
            for (const Block::Range &r : b.ranges) {
                bool in = true;
                for (int k = 0; k < 3; ++k)
                    in = in && quint8(a.at(k)) >= quint8(r.start.at(k))
                        && quint8(a.at(k)) <= quint8(r.end.at(k));
                if (in)
                    return &b;
            }
        return nullptr;
    }
};

// Every repeat of every group, addressed as the block map addresses it: the
// repeating bytes of a range run from low to high, and repeat i lies i
// strides after repeat 0.
Map readMap(const DefinitionFile &f)
{
    Map m;
    const Section *list = f.section("block_list");
    if (!list)
        return m;
    for (const QByteArray &name : list->rows()) {
        const Section *s = f.section(name);
        if (!s)
            continue;
        Block b;
        b.section = name;
        b.size = s->number("size").value_or(0);
        b.memSize = s->number("MemSize").value_or(0);
        const int nRanges = s->number("adrsInfoSize").value_or(0);
        for (int r = 0; r < nRanges; ++r) {
            const QList<QByteArray> t = tokens(s->value("info" + QByteArray::number(r)));
            b.ranges.append({hexBytes(t.value(0)).value_or(QByteArray(3, 0)),
                             hexBytes(t.value(1)).value_or(QByteArray(3, 0)),
                             hexBytes(t.value(2)).value_or(QByteArray(3, 0)),
                             hexBytes(t.value(3)).value_or(QByteArray(3, 0))});
        }
        int row = 0;
        while (row < b.size) {
            const QList<QByteArray> t = tokens(s->value(QByteArray::number(row)));
            if (t.size() != 11)
                break;
            const QByteArray base = hexBytes(t.at(0)).value_or(QByteArray(3, 0));
            const Block::Range &rg = b.ranges.value(t.at(1).toInt());
            const int dim1 = quint8(rg.high.at(1)) - quint8(rg.low.at(1)) + 1;
            const int dim2 = quint8(rg.high.at(2)) - quint8(rg.low.at(2)) + 1;
            const int dim0 = quint8(rg.high.at(0)) - quint8(rg.low.at(0)) + 1;
            const int length = t.at(3).toInt();
            for (int i0 = 0; i0 < dim0; ++i0)
                for (int i1 = 0; i1 < dim1; ++i1) {
                    QByteArray a = base;
                    a[0] = char(quint8(base.at(0)) + i0);
                    a[1] = char(quint8(base.at(1)) + i1);
                    const int repeat = i1 * dim2 + i0 * dim1;
                    m.params.insert(a, {name, t.at(2).toInt() + repeat * b.size, length,
                                        t.at(7).toInt(), t.at(8).toInt(), t.at(10)});
                }
            row += qMax(1, length);
        }
        m.blocks.append(b);
    }
    return m;
}

const Map &multiBlocks()
{
    static const Map m = readMap(multiMap());
    return m;
}

const Map &voiceBlocks()
{
    static const Map m = readMap(voiceMap());
    return m;
}

QByteArray address(int hi, int mid, int low)
{
    QByteArray a(3, '\0');
    a[0] = char(hi);
    a[1] = char(mid);
    a[2] = char(low);
    return a;
}

// Byte count of each entry of a bank block layout (the block's "size").
QList<int> layoutSizes(const DefinitionFile &f, const Map &m, int layout, QList<QByteArray> *addresses = nullptr)
{
    QList<int> out;
    const Section *list = f.section("bank_block_adrs_list");
    if (!list)
        return out;
    const Section *s = f.section(list->rows().value(layout));
    if (!s)
        return out;
    for (const QByteArray &row : s->rows()) {
        const QByteArray a = hexBytes(tokens(row).value(1)).value_or(QByteArray());
        const Block *b = a.size() == 3 ? m.blockAt(a) : nullptr;
        out.append(b ? b->size : -1);
        if (addresses)
            addresses->append(a);
    }
    return out;
}

QList<int> runningSums(const QList<int> &v)
{
    QList<int> out;
    int sum = 0;
    for (int x : v)
        out.append(sum += x);
    return out;
}

// The 128-byte header every current voice library begins with.
QByteArray xjfHeader()
{
    QByteArray h("A0745 QRAN TOVELVer 01.00");
    h += QByteArray(7, ' ');
    h += QByteArray(16, char(0xFF));
    h += "DRVX";
    h += QByteArray(76, char(0xFF));
    return h;
}

} // namespace

// ---------------------------------------------------------------------------
// Voice library: chunk container
// ---------------------------------------------------------------------------

class DataVoiceLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const DefinitionFile &f = voiceMap();
        const Section *com = f.section("libraryfile_Com");
        const Section *fmt = f.section("DRVX_Format");
        ASSERT_NE(com, nullptr);
        ASSERT_NE(fmt, nullptr);
        ASSERT_EQ(com->value("fileFormat"), "DRVX");
        QFile tpl(kRoot + QStringLiteral("RX1_2(Voice)/") + QString::fromLatin1(fmt->value("DataFile")));
        ASSERT_TRUE(tpl.open(QIODevice::ReadOnly)) << qPrintable(tpl.fileName());
        image = tpl.readAll();
        headerSize = fmt->number("FileHeaderSize").value_or(-1);
        catalogueSize = fmt->number("ChunkInformationSize").value_or(-1);
        const Section *chunks = f.section("DRVX_CHUNK_INFO");
        ASSERT_NE(chunks, nullptr);
        const QList<QByteArray> root = tokens(chunks->value("root"));
        ASSERT_EQ(root.size(), 3);
        rootChunk = root.at(1);
        rootDataOffset = root.at(2).toInt();
        for (const QByteArray &row : chunks->rows())
            chunkNames.append(tokens(row));
        const Section *data = f.section("DRVX_DATA_INFO");
        ASSERT_NE(data, nullptr);
        for (const QByteArray &row : data->rows())
            dataRows.append({tokens(row).value(0).toInt(), tokens(row).value(1).toInt()});
    }

    // Data start of a chunk as the container reads its catalogue: entries of
    // 8 bytes from one past the file header, offset + 32, -1 when absent.
    int chunk(const QByteArray &name) const
    {
        for (int p = headerSize + 1; p < headerSize + catalogueSize; p += 8) {
            QByteArray n = image.mid(p, 4);
            const qsizetype zero = n.indexOf('\0');
            if (zero >= 0)
                n.truncate(zero);
            if (n == name) {
                const quint32 off = be32(image, p + 4);
                return off == 0xFFFFFFFFu ? -1 : int(off) + 32;
            }
        }
        return -1;
    }

    // Position of the name entry and of the voice data of a library voice.
    int namePosition(int category, int voice) const
    {
        const auto [chunkNo, first] = dataRows.at(category);
        return chunk(chunkNames.at(chunkNo).at(0)) + (first + voice) * 32;
    }
    int dataPosition(int category, int voice) const
    {
        const auto [chunkNo, first] = dataRows.at(category);
        const int start = chunk(chunkNames.at(chunkNo).at(1));
        return start + int(be32(image, start + (first + voice) * 32 + 8)) - 32;
    }

    QByteArray image;
    int headerSize = 0, catalogueSize = 0, rootDataOffset = 0;
    QByteArray rootChunk;
    QList<QList<QByteArray>> chunkNames;
    QList<QPair<int, int>> dataRows;
};

TEST_F(DataVoiceLibrary, TemplateIsTheCurrentImageWithItsHeader)
{
    EXPECT_EQ(image.size(), 522624);
    EXPECT_EQ(voiceMap().section("libraryfile_Com")->number("fileSize").value_or(0), 522624);
    EXPECT_EQ(image.left(128), xjfHeader());
    // The catalogue follows the 128-byte header and ends before the first chunk.
    EXPECT_EQ(headerSize + 1, 128);
    int firstChunk = image.size();
    for (const auto &names : chunkNames)
        for (const QByteArray &n : names)
            firstChunk = qMin(firstChunk, chunk(n) - 32);
    EXPECT_LE(headerSize + catalogueSize, firstChunk);
    EXPECT_GE(rootDataOffset, 1);
    EXPECT_LT(rootDataOffset, 16);
}

TEST_F(DataVoiceLibrary, RegionsLieWhereTheConvertersWriteThem)
{
    // Categories 0-5: normal banks 0 and 1, the drum bank, plug-in banks 0-2.
    ASSERT_EQ(dataRows.size(), 6);
    struct Bank {
        int category, voices, names, nameBase, data, record, bankStride;
    };
    const Bank banks[] = {
        {0, 128, 0, 608, 39712, 960, 122880},   {1, 128, 128, 608, 39712, 960, 122880},
        {2, 32, 0, 8832, 286528, 5072, 0},      {3, 64, 0, 9888, 455008, 352, 22528},
        {4, 64, 64, 9888, 455008, 352, 22528},  {5, 64, 128, 9888, 455008, 352, 22528},
    };
    for (const Bank &b : banks) {
        SCOPED_TRACE(b.category);
        const int bank = b.category == 2 ? 0 : (b.category < 2 ? b.category : b.category - 3);
        for (int v : {0, 1, b.voices - 1}) {
            EXPECT_EQ(namePosition(b.category, v), b.nameBase + 32 * (b.names + v)) << v;
            EXPECT_EQ(dataPosition(b.category, v), b.data + b.bankStride * bank + b.record * v) << v;
        }
    }
    // The root chunk holds one 32-byte record per library voice (480), from
    // 32 bytes after its data start, inside the image and clear of the other
    // chunks.
    const int root = chunk(rootChunk);
    ASSERT_GT(root, 0);
    const int rootEnd = root + 32 + 480 * 32;
    EXPECT_LE(rootEnd, image.size());
    for (const auto &names : chunkNames)
        for (const QByteArray &n : names) {
            const int start = chunk(n) - 32;
            EXPECT_TRUE(start >= rootEnd || start < root - 32) << n.constData();
        }
}

TEST_F(DataVoiceLibrary, RecordsHoldTheBlocksOfTheirLayout)
{
    // The converters see a normal voice as common 82, second block 230 and
    // four elements of 159; a drum voice as 82, 183 and 73 keys of 50; a
    // plug-in voice as 82, 164 and 103.  Larger blocks are split into dumps
    // of at most 127 bytes, so only the block boundaries must agree.
    QList<int> normal = {82, 312};
    for (int e = 1; e <= 4; ++e)
        normal << 312 + 159 * e;
    QList<int> drum = {82, 265};
    for (int k = 1; k <= 73; ++k)
        drum << 265 + 50 * k;
    const QList<QList<int>> boundaries = {normal, drum, {82, 246, 349}};
    const QList<int> records = {960, 5072, 352};
    for (int layout = 0; layout < 3; ++layout) {
        SCOPED_TRACE(layout);
        const QList<int> sizes = layoutSizes(voiceMap(), voiceBlocks(), layout);
        ASSERT_FALSE(sizes.isEmpty());
        EXPECT_FALSE(sizes.contains(-1));
        const QList<int> sums = runningSums(sizes);
        for (int b : boundaries.at(layout))
            EXPECT_TRUE(sums.contains(b)) << b;
        EXPECT_EQ(sums.last(), boundaries.at(layout).last());
        EXPECT_LE(sums.last(), records.at(layout));
        // Data records of consecutive voices are one record size apart.
        for (int c = 0; c < dataRows.size(); ++c) {
            if (dataRows.at(c).first == layout) {
                EXPECT_EQ(dataPosition(c, 1) - dataPosition(c, 0), records.at(layout));
            }
        }
    }
}

TEST(DataVoiceMemory, LibraryCategoriesMatchTheConvertedBanks)
{
    // Voice counts per bank of a converted library, and each category's
    // layout (= header template = chunk number).
    const int voices[] = {128, 128, 32, 64, 64, 64};
    const int layouts[] = {0, 0, 1, 2, 2, 2};
    const Section *list = voiceMap().section("voice_memory_category");
    ASSERT_NE(list, nullptr);
    const QList<QByteArray> cats = list->rows();
    ASSERT_GE(cats.size(), 6);
    const Section *data = voiceMap().section("DRVX_DATA_INFO");
    for (int c = 0; c < 6; ++c) {
        const Section *s = voiceMap().section(cats.at(c));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->number("voice_num").value_or(0), voices[c]) << c;
        EXPECT_EQ(s->number("template").value_or(-1), layouts[c]) << c;
        EXPECT_EQ(tokens(data->value(QByteArray::number(c))).value(0).toInt(), layouts[c]) << c;
    }
    // Names: the first 10 bytes of the common block, at most 16 in a record.
    for (const QByteArray &cat : cats) {
        const Section *s = voiceMap().section(cat);
        const QList<QByteArray> name = tokens(s->value("voice_name_adrs"));
        EXPECT_LE(name.value(2).toInt(), 16);
        EXPECT_EQ(name.value(1).right(2), "00") << cat.constData();
        EXPECT_LE(s->number("voice_num").value_or(999), 255);
    }
}

TEST(DataVoiceMemory, VoiceMapUsesBuiltInAssignStylesOnly)
{
    for (const Param &p : voiceBlocks().params)
        EXPECT_LE(p.assignStyle, 99) << p.name.constData();
    EXPECT_EQ(voiceMap().section("DispStyleList"), nullptr);
    EXPECT_EQ(voiceMap().section("AssignStyleList"), nullptr);
}

// ---------------------------------------------------------------------------
// Multi image
// ---------------------------------------------------------------------------

TEST(DataMultiImage, ConverterOffsetsLandOnTheirParameters)
{
    const DefinitionFile &f = multiMap();
    ASSERT_EQ(f.section("libraryfile_Com")->number("fileSize").value_or(0), 2048);
    const Section *vd = f.section("library_Voice_Data");
    ASSERT_NE(vd, nullptr);
    const QList<QByteArray> row = tokens(vd->value("0"));
    ASSERT_EQ(row.size(), 5);
    const int recordStart = vd->number("mem_offset").value_or(0) + row.at(2).toInt();
    const int recordSize = row.at(3).toInt();
    const int layout = row.at(4).toInt();

    QList<QByteArray> addresses;
    const QList<int> sizes = layoutSizes(f, multiBlocks(), layout, &addresses);
    ASSERT_EQ(sizes.size(), 21); // the multi bulk is 21 data dumps
    EXPECT_FALSE(sizes.contains(-1));
    const QList<int> sums = runningSums(sizes);
    EXPECT_EQ(sums.last(), recordSize);
    EXPECT_LE(recordStart + recordSize, 2048);

    // Image position of a parameter: the start of its layout entry plus its
    // offset inside the entry's repeat.
    const auto imagePos = [&](const QByteArray &a) {
        const Param p = multiBlocks().params.value(a);
        for (int i = 0; i < addresses.size(); ++i) {
            const Param entry = multiBlocks().params.value(addresses.at(i));
            if (entry.block == p.block && p.offset >= entry.offset
                && p.offset < entry.offset + sizes.at(i))
                return recordStart + (i ? sums.at(i - 1) : 0) + p.offset - entry.offset;
        }
        return -1;
    };
    // The insertion part mask: bytes 609 to 611, three 7-bit bytes.
    const QByteArray mask = address(0x36, 0x00, 0x60);
    EXPECT_EQ(imagePos(mask), 609);
    EXPECT_EQ(multiBlocks().params.value(mask).length, 3);
    EXPECT_EQ(multiBlocks().params.value(mask).assignStyle, 7);
    // Part records of 58 bytes from 877: bank MSB, LSB, program first.
    for (int part = 0; part < 16; ++part)
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(imagePos(address(0x37, part, b)), 877 + 58 * part + b) << part << " " << b;

    // Header, voice header and directory lie before the record.
    for (const char *sec : {"libraryfile_Header", "libraryfile_VoiceHeader", "libraryfile_Directory"}) {
        const Section *s = f.section(sec);
        ASSERT_NE(s, nullptr) << sec;
        EXPECT_LE(s->number("mem_offset").value_or(0) + s->number("mem_size").value_or(0), recordStart) << sec;
    }
}

// ---------------------------------------------------------------------------
// Symbolic names of the service
// ---------------------------------------------------------------------------


TEST(DataNamedAddresses, EveryRecordNamesAShownParameter)
{
    const QList<Symbol> syms = symbols();
    // 194 records with device addresses; the other 20 are the virtual
    // part-status switches of elements 1 and 2 (checked below).
    EXPECT_EQ(syms.size() + 3 + int(std::size(kPartSwitches)), 214);
    for (const Symbol &sym : syms) {
        for (int part = 0; part < (sym.element == 55 ? 16 : 1); ++part) {
            const QByteArray a = sym.element == 55 ? address(0x37, part, sym.param)
                                                   : address(sym.element >> 8, sym.element & 0xFF, sym.param);
            ASSERT_TRUE(multiBlocks().params.contains(a))
                << sym.name << " at " << a.toHex().constData();
            const Param p = multiBlocks().params.value(a);
            EXPECT_NE(p.displayStyle, -1) << sym.name;
            EXPECT_NE(p.displayStyle, 0xFFFF) << sym.name;
        }
    }
}

TEST(DataNamedAddresses, PartStatusBitsAndVoiceSelection)
{
    // Insert mask: 36 00 60, data form with room for bits 0 to 15.
    const Param mask = multiBlocks().params.value(address(0x36, 0, 0x60));
    EXPECT_EQ(mask.length, 3);
    EXPECT_EQ(mask.assignStyle, 7);
    for (int part = 0; part < 16; ++part) {
        // Part switches live in 7-bit bytes: no switch uses bit 7.
        for (int sw : kPartSwitches) {
            EXPECT_LT(sw % 8, 7);
            EXPECT_TRUE(multiBlocks().params.contains(address(0x37, part, 0x1F + sw / 8))) << sw;
        }
    }
    // Solo and mute act on the sixteen part volumes.
    const Section *sm = multiMap().section("solo_mute_info");
    ASSERT_NE(sm, nullptr);
    const QList<QByteArray> vols = sm->rows();
    ASSERT_EQ(vols.size(), 16);
    for (int part = 0; part < 16; ++part)
        EXPECT_EQ(hexBytes(vols.at(part)).value_or(QByteArray()), address(0x37, part, 0x0D));
    // Voice copy: bank MSB, LSB and program of each part, 16 repeats.
    const Section *pc = multiMap().section("PrmCopyInfo");
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(pc->value("repeat_cnt"), "16");
    EXPECT_EQ(pc->value("repeat_address"), "0,000100");
    EXPECT_EQ(pc->value("BankMSB"), "0,370000");
    EXPECT_EQ(pc->value("BankLSB"), "0,370001");
    EXPECT_EQ(pc->value("Trigger"), "0,370002");
    // The arpeggio rule compares the switch byte 37 pp 1F of every part.
    const Section *arp = multiMap().section(multiMap().section("param_special_func")->rows().value(0));
    ASSERT_NE(arp, nullptr);
    EXPECT_EQ(arp->value("func_type"), "100");
    EXPECT_EQ(tokens(arp->value("0")).value(1), "37001F");
}

TEST(DataNamedAddresses, ArpeggioTypesHaveTheirNames)
{
    const Param type = multiBlocks().params.value(address(0x36, 0, 20));
    ASSERT_EQ(type.length, 2);
    EXPECT_EQ(type.assignStyle, 4);
    const Section *tables = multiMap().section("DispStyleList");
    const Section *t = multiMap().section(tables->rows().value(type.displayStyle - 100));
    ASSERT_NE(t, nullptr);
    QSet<int> keys;
    for (const QByteArray &row : t->rows())
        keys.insert(hexNumber(tokens(row).value(0)));
    for (int v = 0; v <= 1786; ++v)
        ASSERT_TRUE(keys.contains(v)) << v;
    for (int v = 8192; v <= 8447; ++v)
        ASSERT_TRUE(keys.contains(v)) << v;
    EXPECT_TRUE(keys.contains(16383));
    EXPECT_FALSE(keys.contains(1787));
    // 16383 is the largest value two 7-bit bytes carry.
    EXPECT_EQ(tokens(t->value(QByteArray::number(t->number("size").value_or(0) - 1))).value(1),
              "No Type");
}

TEST(DataNamedAddresses, EffectTypesRelabelTheirSixteenParameters)
{
    const DefinitionFile &f = multiMap();
    const Section *links = f.section("InitLinkList");
    const Section *adrs = f.section("Init adrs");
    const Section *data = f.section("Init data");
    const Section *maps = f.section("InitDataMapList");
    ASSERT_TRUE(links && adrs && data && maps);
    const int types[][2] = {{0x36, 0x01}, {0x36, 0x02}, {0x36, 0x03}, {0x36, 0x04}, {0x36, 0x11}};
    QSet<int> linksSeen;
    for (const auto &ty : types) {
        const QByteArray typeAddr = address(ty[0], ty[1], 0);
        SCOPED_TRACE(typeAddr.toHex().constData());
        // The link index of the type parameter (its group's tenth token).
        const Param type = multiBlocks().params.value(typeAddr);
        ASSERT_EQ(type.length, 2);
        const Section *blk = f.section(type.block);
        int link = -1;
        for (const Item &i : blk->items) {
            const QList<QByteArray> t = tokens(i.value);
            if (t.size() == 11 && hexBytes(t.at(0)) == typeAddr)
                link = t.at(9).toInt();
        }
        ASSERT_GE(link, 0);
        linksSeen.insert(link);
        const QList<QByteArray> l = tokens(links->value(QByteArray::number(link)));
        const Section *targets = f.section(adrs->rows().value(l.value(0).toInt()));
        const Section *map = f.section(maps->rows().value(l.value(1).toInt()));
        ASSERT_TRUE(targets && map);
        const QList<QByteArray> rules = targets->rows();
        ASSERT_EQ(rules.size(), 16);
        for (int n = 0; n < 16; ++n)
            EXPECT_EQ(hexBytes(tokens(rules.at(n)).value(1)).value_or(QByteArray()),
                      address(ty[0], ty[1], 2 + 2 * n));
        // Every type of the type's display table resolves to a set of 16
        // two-byte items.
        for (const QByteArray &row : map->rows()) {
            const Section *set = f.section(data->rows().value(tokens(row).value(1).toInt()));
            ASSERT_NE(set, nullptr) << row.constData();
            EXPECT_EQ(tokens(set->value("prmSize")).value(0), "16");
            EXPECT_EQ(set->number("size").value_or(0), 32);
        }
    }
    EXPECT_EQ(linksSeen.size(), 5);
}

// ---------------------------------------------------------------------------
// Bulk framing and bank tables
// ---------------------------------------------------------------------------

namespace {

// Every address a bulk request category sends, as the engine sweeps it.
QList<QByteArray> requestAddresses(const Section &req)
{
    QList<QByteArray> out;
    for (const QByteArray &row : req.rows()) {
        const QList<QByteArray> t = tokens(row);
        const QByteArray base = hexBytes(t.value(1)).value_or(QByteArray(3, 0));
        const QByteArray start = hexBytes(t.value(2)).value_or(QByteArray(3, 0));
        const QByteArray end = hexBytes(t.value(3)).value_or(QByteArray(3, 0));
        if (start == end) {
            QByteArray a = base;
            for (int k = 0; k < 3; ++k)
                a[k] = char(quint8(a.at(k)) | quint8(start.at(k)));
            out << a;
            continue;
        }
        for (int k = 2; k >= 0; --k)
            if (start.at(k) != end.at(k))
                for (int v = quint8(start.at(k)); v <= quint8(end.at(k)); ++v) {
                    QByteArray a = base;
                    a[k] = char(v);
                    out << a;
                }
    }
    return out;
}

} // namespace

TEST(DataBulk, RequestTailsAreUnique)
{
    // A special request replaces the first address byte, so the other two
    // must tell every request apart, across both maps.
    QMap<QByteArray, QByteArray> tails;
    const auto add = [&tails](const QByteArray &a, const QByteArray &what) {
        const QByteArray tail = a.mid(1);
        EXPECT_FALSE(tails.contains(tail)) << what.constData() << " and "
                                           << tails.value(tail).constData() << " share "
                                           << tail.toHex().constData();
        tails.insert(tail, what);
    };
    for (const char *edit : {"0E0F00", "0E1F00", "0E2F00"})
        add(*hexBytes(edit), "edit buffer");
    for (const DefinitionFile *f : {&multiMap(), &voiceMap()}) {
        for (const char *listName : {"bulk_req_list", "preset_bulk_req_list"}) {
            const Section *list = f->section(listName);
            if (!list)
                continue;
            QSet<QByteArray> inFile; // one category may repeat another's ranges
            for (const QByteArray &name : list->rows())
                for (const QByteArray &a : requestAddresses(*f->section(name)))
                    if (!inFile.contains(a)) {
                        inFile.insert(a);
                        add(a, name);
                    }
        }
    }
}

TEST(DataBulk, SendAndReceiveItemsAreAligned)
{
    const Section *out = voiceMap().section("bulk_out_list");
    const Section *req = voiceMap().section("bulk_req_list");
    ASSERT_TRUE(out && req);
    const QStringList features = {QStringLiteral("Normal User 1"), QStringLiteral("Normal User 2"),
                                  QStringLiteral("Drum User"),
                                  QStringLiteral("Normal User 1 + 2 + Drum User")};
    const QList<QByteArray> outRows = out->rows();
    const QList<QByteArray> reqRows = req->rows();
    ASSERT_EQ(outRows.size(), reqRows.size());
    for (int i = 0; i < outRows.size(); ++i) {
        const QByteArray name = tokens(outRows.at(i)).value(0);
        EXPECT_EQ(voiceMap().section(reqRows.at(i))->value("name"), name) << i;
        EXPECT_TRUE(features.contains(QString::fromLatin1(name))) << name.constData();
    }
    for (const QString &feature : features) {
        bool found = false;
        for (const QByteArray &row : outRows)
            found = found || tokens(row).value(0) == feature.toLatin1();
        EXPECT_TRUE(found) << qPrintable(feature);
    }
    // The multi is the multi map's own item, received as 21 data dumps.
    EXPECT_EQ(tokens(multiMap().section("bulk_out_list")->value("0")).value(0), "Multi");
    const Section *item = multiMap().section(multiMap().section("bulk_out_item_list")->rows().value(0));
    EXPECT_EQ(item->number("blkSize").value_or(0), 21);
}

TEST(DataBulk, HeadersNameTheCategoryTheirDumpsFill)
{
    // Each header row's value is a voice category; its number byte sweeps
    // the category's voices, and its footer row matches it. A bulk-out item
    // and a current-voice item send one dump per entry of the category's
    // layout: the count the receive checks at the footer.
    for (const DefinitionFile *f : {&multiMap(), &voiceMap()}) {
        SCOPED_TRACE(qPrintable(f->path));
        const Map &m = f == &multiMap() ? multiBlocks() : voiceBlocks();
        const QList<QByteArray> cats = f->section("voice_memory_category")->rows();
        const QList<QByteArray> headers = f->section("header")->rows();
        const QList<QByteArray> footers = f->section("hooter")->rows();
        ASSERT_EQ(headers.size(), footers.size());
        for (int r = 0; r < headers.size(); ++r) {
            const QList<QByteArray> t = tokens(headers.at(r));
            const QList<QByteArray> ft = tokens(footers.at(r));
            ASSERT_EQ(t.size(), 6);
            ASSERT_EQ(ft.size(), 6);
            EXPECT_EQ(ft.at(5), t.at(5));
            EXPECT_EQ(ft.at(1).mid(2), t.at(1).mid(2));
            const int cat = t.at(5).toInt();
            ASSERT_LT(cat, cats.size());
            const QByteArray lo = *hexBytes(t.at(2)), hi = *hexBytes(t.at(3));
            const int count = quint8(hi.at(t.at(4).toInt())) - quint8(lo.at(t.at(4).toInt())) + 1;
            const Section *category = f->section(cats.at(cat));
            // An edit buffer ("current" category) takes one voice, stored
            // straight into its blocks.
            const int voices = category->value("current") == "1"
                ? 1 : category->number("voice_num").value_or(0);
            EXPECT_EQ(count, voices) << headers.at(r).constData();
        }
        for (const QByteArray &name : f->section("bulk_out_item_list")->rows()) {
            const Section *item = f->section(name);
            const Section *cat = f->section(cats.value(item->number("LibCateNo").value_or(-1)));
            ASSERT_NE(cat, nullptr);
            const int layout = cat->number("template").value_or(-1);
            EXPECT_EQ(item->number("blkSize").value_or(0), layoutSizes(*f, m, layout).size());
            EXPECT_EQ(item->number("size").value_or(0), item->number("blkSize").value_or(-1));
        }
        const QList<QByteArray> current = f->section("bulk_out_current_list")->rows();
        for (const QByteArray &c : cats) {
            const int layout = f->section(c)->number("template").value_or(-1);
            ASSERT_LT(layout, current.size()) << c.constData();
            const Section *item = f->section(current.at(layout));
            EXPECT_EQ(item->number("size").value_or(0), layoutSizes(*f, m, layout).size()) << c.constData();
        }
    }
}

TEST(DataBanks, PartsTableNamesTheVoiceBanks)
{
    const DefinitionFile parts = DefinitionFile::read(kRoot + QStringLiteral("parts.ini"));
    const Section *s = parts.section("VoiceSelectType0");
    ASSERT_NE(s, nullptr);
    const int n = s->number("CategoryNum").value_or(0);
    ASSERT_GT(n, 0);
    const QList<QByteArray> cats = voiceMap().section("voice_memory_category")->rows();
    const Section *copy = multiMap().section("PrmCopyInfo");
    QMap<QByteArray, QList<QByteArray>> byPrefix;
    for (int r = 1; r <= n; ++r) {
        const QList<QByteArray> t = tokens(s->value(QByteArray::number(r)));
        ASSERT_EQ(t.size(), 6) << r;
        const QByteArray longName = t.at(1);
        EXPECT_EQ(t.at(0), "1") << r;
        EXPECT_FALSE(longName.contains("Current"));
        const int category = t.at(3).toInt();
        ASSERT_LT(category, cats.size());
        EXPECT_EQ(voiceMap().section(cats.at(category))->value("name"), longName);
        byPrefix[longName.left(4)] << longName;
        // The copy rules know the same bank select pair for the same category.
        bool found = false;
        for (const QByteArray &row : copy->rows("bank_size")) {
            const QList<QByteArray> c = tokens(row);
            if (hexNumber(c.at(0)) == t.at(4).toInt() && hexNumber(c.at(1)) == t.at(5).toInt()) {
                found = true;
                EXPECT_EQ(c.at(2).toInt(), category);
                // The copy set goes by the voice type the name carries.
                EXPECT_TRUE(longName.startsWith(c.at(3))) << longName.constData();
            }
        }
        EXPECT_TRUE(found) << longName.constData();
    }
    EXPECT_TRUE(byPrefix.contains("Norm"));
    EXPECT_TRUE(byPrefix.contains("Drum"));
    // Each kind has both a preset and a user bank, except plug-in voices.
    for (const QByteArray &kind : {QByteArray("Norm"), QByteArray("Drum")}) {
        bool preset = false, user = false;
        for (const QByteArray &nm : byPrefix.value(kind)) {
            preset = preset || nm.contains("Preset");
            user = user || nm.contains("User");
        }
        EXPECT_TRUE(preset && user) << kind.constData();
    }
}

// A surface field steps value by value inside a select category, so every
// value a category spans must have a text in the category's string table:
// a sparse list (the effect types) is split into runs of named values.
TEST(DataBanks, SelectCategoriesSpanOnlyNamedValues)
{
    const DefinitionFile parts = DefinitionFile::read(kRoot + QStringLiteral("parts.ini"));
    const QList<QByteArray> tables = multiMap().section("DispStyleList")->rows();
    int types = 0;
    for (int type = 1;; ++type) {
        const Section *s = parts.section("ParamSelectType" + QByteArray::number(type));
        if (!s)
            break;
        ++types;
        const int n = s->number("CategoryNum").value_or(0);
        ASSERT_GT(n, 0) << type;
        for (int r = 1; r <= n; ++r) {
            const QList<QByteArray> t = tokens(s->value(QByteArray::number(r)));
            ASSERT_EQ(t.size(), 5) << type << " " << r;
            const Section *table = multiMap().section(tables.value(t.at(4).toInt()));
            ASSERT_NE(table, nullptr) << type << " " << r;
            const int width = table->number("szPrm").value_or(0);
            QSet<QByteArray> keys;
            for (const QByteArray &row : table->rows())
                keys.insert(tokens(row).value(0));
            for (int v = t.at(2).toInt(); v <= t.at(3).toInt(); ++v)
                ASSERT_TRUE(keys.contains(QByteArray::number(v, 16).toUpper().rightJustified(2 * width, '0')))
                    << "select type " << type << ", " << t.at(0).constData() << ": " << v;
        }
    }
    EXPECT_EQ(types, 9);
}

TEST(DataBanks, PresetBankFileCoversEveryStoredVoice)
{
    const DefinitionFile f = DefinitionFile::read(kRoot + QStringLiteral("PresetBankInfo.ini"));
    const QList<QByteArray> cats = voiceMap().section("voice_memory_category")->rows();
    for (int c = 0; c < cats.size(); ++c) {
        const Section *s = f.section("CategoryNo" + QByteArray::number(c));
        ASSERT_NE(s, nullptr) << c;
        EXPECT_EQ(s->number("VoiceNum"), voiceMap().section(cats.at(c))->number("voice_num"));
    }
}

TEST(DataPlugInBoard, ReplacesAMapBlockAndNamesEveryProgram)
{
    const DefinitionFile board = DefinitionFile::read(kRoot + QStringLiteral("PlugIn/PBWV1.tpm"));
    const Map boardMap = readMap(board);
    ASSERT_FALSE(boardMap.blocks.isEmpty());
    for (const Block &b : boardMap.blocks) {
        const Section *mine = board.section(b.section);
        bool replaced = false;
        for (const Block &mb : multiBlocks().blocks) {
            const Section *theirs = multiMap().section(mb.section);
            replaced = replaced
                || (mine->value("Name") == theirs->value("Name") && mb.memSize == b.memSize
                    && mb.size == b.size && mine->value("midi") == theirs->value("midi"));
        }
        EXPECT_TRUE(replaced) << b.section.constData();
    }
    // Display styles from 500 name the board's own tables.
    const int tables = board.section("DispStyleList")->number("size").value_or(0);
    bool uses = false;
    for (const Param &p : boardMap.params) {
        if (p.displayStyle >= 500) {
            uses = true;
            EXPECT_LT(p.displayStyle - 500, tables) << p.name.constData();
        }
    }
    EXPECT_TRUE(uses);

    // The voice list: every program 0-127 of each bank LSB it names.
    const Section *id = board.section("PlugInBorad");
    const DefinitionFile voices =
        DefinitionFile::read(kRoot + QStringLiteral("PlugIn/") + QString::fromLatin1(id->value("VoiceFile")));
    QMap<int, QSet<int>> programsByLsb;
    const std::function<void(const QByteArray &, int, int)> walk = [&](const QByteArray &sec, int lo, int hi) {
        const Section *s = voices.section(sec);
        ASSERT_NE(s, nullptr) << sec.constData();
        for (const QByteArray &row : s->rows()) {
            const QList<QByteArray> t = tokens(row);
            if (s->value("type") == "0") {
                walk(t.value(2), t.value(0).toInt(), t.value(1).toInt());
            } else {
                ASSERT_EQ(s->value("type"), "2");
                const int p = t.value(0).toInt();
                if (p >= lo && p <= hi)
                    programsByLsb[t.value(1).toInt()].insert(p);
            }
        }
    };
    for (const QByteArray &row : voices.section("vce_list")->rows()) {
        EXPECT_EQ(tokens(row).value(0), id->value("MSB"));
        walk(tokens(row).value(1), 0, 127);
    }
    ASSERT_FALSE(programsByLsb.isEmpty());
    for (auto it = programsByLsb.cbegin(); it != programsByLsb.cend(); ++it)
        EXPECT_EQ(it.value().size(), 128) << "LSB " << it.key();
}
