// A definition file is bounded as a whole: where its counts multiply (a
// section listed many times, a group's repeats, a category's rows), what
// they make together is bounded, not each count on its own. Each case is the
// fixture voice map changed by a few kilobytes; unbounded, each would cost a
// load of hundreds of megabytes or more.
#include "MapFixture.h"

#include "model/CPrmCtrl.h"
#include "model/CSpecialPrmInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using MapFixture::Folder;

namespace {

// Rows first to first + count - 1 of a list, each as row(i) gives it.
QByteArray rows(int first, int count, const std::function<QByteArray(int)> &row)
{
    QByteArray out;
    for (int i = first; i < first + count; ++i)
        out += QByteArray::number(i) + '=' + row(i) + "\r\n";
    return out;
}

// A special rule section of one row repeated repeats times.
QByteArray specialSection(const QByteArray &name, int repeats)
{
    return '[' + name + "]\r\nfunc_type=100\r\nrepeat_cnt=" + QByteArray::number(repeats)
        + "\r\nrepeat_address=000100,000100\r\nparam_size=1\r\n0=0,400008,0,400009\r\n\r\n";
}

// The voice map given special rules: the list's rows and the sections.
bool addSpecialRules(Folder &f, const QByteArray &list, int size, const QByteArray &sections)
{
    return f.replace(f.voiceFile(), "[voice_memory_template]",
                     "[param_special_func]\r\nsize=" + QByteArray::number(size) + "\r\n" + list + "\r\n" + sections
                         + "[voice_memory_template]");
}

// The element block made one megabyte, as the voices' cases need.
bool largeElementBlock(Folder &f)
{
    return f.replace(f.voiceFile(), "[BlkElement]\r\nMemSize=8\r\n", "[BlkElement]\r\nMemSize=1048576\r\n");
}

// Six blocks of a megabyte: the voice map's four made that large, and two
// more like the element block at addresses of their own.
bool sixLargeBlocks(Folder &f)
{
    const QByteArray big = "MemSize=1048576\r\n";
    QByteArray more;
    for (const char *n : {"4", "5"})
        more += QByteArray("[BlkBig") + n + "]\r\n" + big + "midi=0\r\nadrsInfoSize=1\r\ninfo0=4" + n + "0000,4" + n
            + "037F,000000,000300,2\r\nName=Big" + n + "\r\nBlkPrmSize=2\r\nsize=2\r\n0=4" + n
            + "0000,0,0,1,00,7F,01,0,0,-1,W\r\n1=4" + n + "0001,0,1,1,00,7F,02,0,0,-1,L\r\n\r\n";
    return f.replace(f.voiceFile(), "[block_list]\r\nsize=4\r\n", "[block_list]\r\nsize=6\r\n4=BlkBig4\r\n5=BlkBig5\r\n")
        && f.replace(f.voiceFile(), "[BlkVoice]\r\nMemSize=10\r\n", "[BlkVoice]\r\n" + big)
        && f.replace(f.voiceFile(), "[BlkElement]\r\nMemSize=8\r\n", "[BlkElement]\r\n" + big)
        && f.replace(f.voiceFile(), "[BlkVoiceTwin]\r\nMemSize=10\r\n", "[BlkVoiceTwin]\r\n" + big)
        && f.replace(f.voiceFile(), "[BlkWide]\r\nMemSize=16\r\n", "[BlkWide]\r\n" + big)
        && f.replace(f.voiceFile(), "[bank_block_adrs_list]", more + "[bank_block_adrs_list]");
}

struct Case
{
    const char *what;
    std::function<bool(Folder &)> edit;
    bool loads;
    // Loaded: the special rules' reason and entries; refused: the load's
    // reason. Each reason is given from its start.
    const char *reason;
    int entries;
};

const Case kCases[] = {
    {"a special rule section of 4096 entries listed 4096 times",
     [](Folder &f) {
         return addSpecialRules(f, rows(0, 4096, [](int) { return QByteArray("SpMany"); }), 4096,
                                specialSection("SpMany", 4096));
     },
     true, "VERX1_2.tpm [param_special_func] row 1: section \"SpMany\" is named again, as in row 0: read once",
     4096},
    {"special rule sections whose entries together pass the bound",
     [](Folder &f) {
         return addSpecialRules(f, "0=SpMany\r\n1=SpMore\r\n", 2,
                                specialSection("SpMany", 4096) + specialSection("SpMore", 1));
     },
     true,
     "VERX1_2.tpm [SpMore] param_size: 1 rows of 1 repeats of 3-byte addresses is out of range (with the 4096 "
     "entries of the sections before, more than 4096)",
     4096},
    {"255 groups of one value repeated 65536 times at stride 0",
     [](Folder &f) {
         const QByteArray groups = rows(0, 255, [](int i) {
             return "4300" + QByteArray::number(i, 16).rightJustified(2, '0') + ",0,0,1,00,7F,01,0,0,-1,G";
         });
         return f.replace(f.voiceFile(),
                          "info0=430000,43037F,000000,000300,4\r\nName=Wide\r\nBlkPrmSize=2\r\nsize=2\r\n"
                          "0=430000,0,0,1,00,7F,01,0,0,-1,A\r\n1=430001,0,1,1,00,7F,02,0,0,-1,B\r\n",
                          "info0=430000,43FFFF,000000,00FFFF,0\r\nName=Wide\r\nBlkPrmSize=255\r\nsize=255\r\n"
                              + groups);
     },
     false,
     "VERX1_2.tpm [BlkWide] BlkPrmSize: the tables of 255 groups of at least 65536 repeats: 501350400 bytes, more "
     "than the 16776244 left of the 16777216 that a file's blocks may hold",
     0},
    {"six one-megabyte blocks, each held three times",
     sixLargeBlocks,
     false,
     "VERX1_2.tpm [BlkBig5] MemSize: the block's memory, held three times: 3145728 bytes, more than the 1047256 "
     "left of the 16777216 that a file's blocks may hold",
     0},
    {"a current category naming one one-megabyte block in 199 rows",
     [](Folder &f) {
         return largeElementBlock(f)
             && f.replace(f.voiceFile(),
                          "voice_num=1\r\ntemplate=0\r\nedit=1\r\nsize=2\r\n0=0,400000\r\n1=0,410000\r\n",
                          "voice_num=1\r\ntemplate=0\r\nedit=1\r\nsize=200\r\n0=0,400000\r\n"
                              + rows(1, 199, [](int) { return QByteArray("0,410000"); }));
     },
     false, "VERX1_2.tpm [CateEdit] row 2: block \"Element\" is named again, as in row 1", 0},
    {"a current category of a one-megabyte voice listed 64 times more",
     [](Folder &f) {
         return largeElementBlock(f)
             && f.replace(f.voiceFile(),
                          "size=5\r\n0=CateUser\r\n1=CatePreset\r\n2=CateTwin\r\n3=CateEdit\r\n4=CateElement\r\n",
                          "size=69\r\n0=CateUser\r\n1=CatePreset\r\n2=CateTwin\r\n3=CateEdit\r\n4=CateElement\r\n"
                              + rows(5, 64, [](int) { return QByteArray("CateEdit"); }));
     },
     false,
     "VERX1_2.tpm [CateEdit]: 1 voice of 1048586 bytes: the voices come to 67109474 bytes, more than 67108864", 0},
};

int specialEntries(const CSpecialPrmInfo &special)
{
    int n = 0;
    for (int i = 0; i < special.GetRuleCount(); ++i)
        n += int(special.GetRule(i)->first.size());
    return n;
}

} // namespace

TEST(MapLimits, ProductsOfCountsAreBoundedForTheFileAsAWhole)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        ASSERT_TRUE(folder.ok());
        ASSERT_TRUE(c.edit(folder));
        auto map = std::make_unique<CPrmCtrl>();
        ASSERT_EQ(map->CreatePrmCtrl(1), c.loads) << map->GetLoadError().toStdString();
        if (c.loads) {
            const CSpecialPrmInfo &special = *map->GetSpecialPrmInfo();
            EXPECT_EQ(special.GetRuleCount(), 1);
            EXPECT_EQ(specialEntries(special), c.entries);
            EXPECT_TRUE(special.SkipReason().startsWith(QLatin1String(c.reason))) << special.SkipReason().toStdString();
        } else {
            EXPECT_EQ(map->GetLoadError().toStdString(), c.reason);
        }
    }
}
