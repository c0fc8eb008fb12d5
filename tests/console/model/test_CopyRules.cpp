// Copy rules and the special rules on the reference data folder: a part's
// voice number copies its voice's settings into the part, a part of an
// unknown bank goes back to the first bank, the arpeggio switches of parts
// with different compared values exclude each other; and the tables' loading
// and address arithmetic.
#include "MapFixture.h"

#include "model/CCopyBlkInfo.h"
#include "model/CCopyPrmInfo.h"
#include "model/CPrmCtrl.h"
#include "model/CSpecialPrmInfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using MapFixture::hex;

namespace {

uchar *u(QByteArray &a)
{
    return reinterpret_cast<uchar *>(a.data());
}

QByteArray address(int element, int part, int param)
{
    QByteArray a(3, '\0');
    a[0] = char(element);
    a[1] = char(part);
    a[2] = char(param);
    return a;
}

// Both maps of the reference data folder, linked as the service links them,
// with a recording instrument port.
class ReferenceMaps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString src = QStringLiteral(KELVA_DATA_DIR "/VOZIVUDI");
        QDirIterator it(src, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = m_dir.path() + QStringLiteral("/VOZIVUDI") + file.mid(src.size());
            QDir().mkpath(QFileInfo(target).absolutePath());
            ASSERT_TRUE(QFile::copy(file, target));
        }
        ASSERT_TRUE(QFile::link(QStringLiteral("VOZIVUDI"), m_dir.path() + QStringLiteral("/VOZivudi")));
        m_previous = CPrmCtrl::moduleFolderOverride();
        CPrmCtrl::setModuleFolder(m_dir.path());
        ASSERT_TRUE(multi.CreatePrmCtrl(0)) << multi.GetLoadError().toStdString();
        ASSERT_TRUE(voice.CreatePrmCtrl(1)) << voice.GetLoadError().toStdString();
        multi.SetVoiceMap(&voice);
        voice.SetLinkedMap(&multi);
        voice.SetBoardsAndStyles(false);
        multi.SetMIDI(&port, 0);
    }
    void TearDown() override { CPrmCtrl::setModuleFolder(m_previous); }

    QByteArray value(int element, int part, int param)
    {
        QByteArray a = address(element, part, param);
        uchar out[8] = {};
        const int n = multi.GetData(0, u(a), out);
        return QByteArray(reinterpret_cast<char *>(out), n);
    }
    // Stores silently and without rules, as a received dump would.
    void store(int element, int part, int param, uchar byte)
    {
        QByteArray a = address(element, part, param);
        uchar v[1] = {byte};
        bool linked = false;
        ASSERT_TRUE(multi.GetEditorBlk()->SetData(0, u(a), v, linked, LINK_OFF, MIDI_OFF, false, 0));
    }
    // The service's write: stored, sent, then the trigger check.
    void write(int element, int part, int param, uchar byte)
    {
        QByteArray a = address(element, part, param);
        uchar v[1] = {byte};
        bool linked = false;
        ASSERT_TRUE(multi.SetData(0, u(a), v, linked, LINK_ON, MIDI_ON, false, 0xFF));
        multi.CheckTriggerAddres(0, u(a), 3, 1, v, false);
    }
    std::set<QByteArray> queued()
    {
        std::set<QByteArray> out;
        int e = 0, i = 0, s = 0;
        while (multi.GetEditorAddressChange(e, i, s))
            out.insert(address(e, i, s));
        return out;
    }
    QList<QByteArray> sent() const
    {
        QList<QByteArray> out;
        for (const QByteArray &m : port.messages())
            out.append(m.toHex(' ').toUpper());
        return out;
    }
    // Marks the bytes of the normal copy set (voice common 20 to 25) in a
    // stored voice of the voice map.
    void markVoice(short category, short v, uchar first)
    {
        for (int i = 0; i < 6; ++i) {
            QByteArray a = address(0x41, 0, 0x20 + i);
            uchar *position = nullptr;
            uchar byteSize = 0;
            short blockSize = 0;
            ASSERT_TRUE(voice.GetVceMem()->GetData(category, v, u(a), position, byteSize, blockSize, true, 3));
            *position = uchar(first + i);
        }
    }

    // The normal copy set: voice common byte -> part parameter.
    const QList<QPair<int, int>> m_pairs = {{0x20, 0x1A}, {0x21, 0x1B}, {0x22, 0x1C},
                                            {0x23, 0x04}, {0x24, 0x09}, {0x25, 0x0A}};

    CPrmCtrl multi;
    CPrmCtrl voice;
    RecordingPort port;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// The reference data folder copied to dir with one text of the multi map's
// definition file replaced; false when the text is not there.
bool editedReference(const QTemporaryDir &dir, const QByteArray &from, const QByteArray &to)
{
    const QString src = QStringLiteral(KELVA_DATA_DIR "/VOZIVUDI");
    QDirIterator it(src, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = dir.path() + QStringLiteral("/VOZIVUDI") + file.mid(src.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(file, target))
            return false;
    }
    if (!QFile::link(QStringLiteral("VOZIVUDI"), dir.path() + QStringLiteral("/VOZivudi")))
        return false;
    QFile f(dir.path() + QStringLiteral("/VOZIVUDI/RX1_2/MERX1_2.tpm"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = f.readAll();
    f.close();
    if (text.count(from) != 1)
        return false;
    text.replace(from, to);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace

TEST(CopyRuleAddresses, SevenBitBytesCarry)
{
    struct Case
    {
        const char *base, *step;
        int times;
        const char *result;
    };
    const Case cases[] = {
        {"300010", "000100", 15, "300f10"},
        {"307F10", "000100", 1, "310010"},
        {"30FF10", "000100", 1, "310010"},
        {"7F7F7F", "000001", 1, "000000"}, // a carry out of the first byte is dropped
        {"400020", "001000", 2, "402020"},
        {"400020", "001000", 0, "400020"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(SteppedAddress(hex(c.base), hex(c.step), c.times).toHex(), QByteArray(c.result));
    }
}

TEST_F(ReferenceMaps, AProgramWriteCopiesTheVoiceSettingsSilently)
{
    // Part 3 plays bank 63/8 (Norm User 1, voice-map category 0), voice 5.
    store(0x37, 3, 0x00, 0x3F);
    store(0x37, 3, 0x01, 0x08);
    markVoice(0, 5, 0x11);
    queued();
    port.clear();

    write(0x37, 3, 0x02, 5);
    for (int i = 0; i < m_pairs.size(); ++i)
        EXPECT_EQ(value(0x37, 3, m_pairs[i].second).toHex(), QByteArray::number(0x11 + i, 16)) << i;
    // Only part 3 takes the voice; the copies are not sent, but queued.
    EXPECT_NE(value(0x37, 2, 0x1A).toHex(), "11");
    EXPECT_EQ(sent(), QList<QByteArray>{"F0 7D 10 5F 37 03 02 05 F7"});
    std::set<QByteArray> expected;
    for (const auto &p : m_pairs)
        expected.insert(address(0x37, 3, p.second));
    EXPECT_EQ(queued(), expected);

    // A write that is no trigger copies nothing.
    markVoice(0, 5, 0x51);
    write(0x37, 3, 0x0D, 100);
    EXPECT_EQ(value(0x37, 3, 0x1A).toHex(), "11");
}

TEST_F(ReferenceMaps, AfterAVoiceResetTheTriggerResendsThePartsOwnValues)
{
    store(0x37, 3, 0x00, 0x3F);
    store(0x37, 3, 0x01, 0x08);
    store(0x37, 3, 0x02, 5);
    markVoice(0, 5, 0x11);
    const QByteArray before = value(0x37, 3, 0x1A);
    port.clear();

    multi.SetVoiceReset(true);
    QByteArray program = address(0x37, 3, 0x02);
    uchar *data = nullptr;
    uchar size = 0;
    ASSERT_TRUE(multi.GetData(0, u(program), data, size));
    EXPECT_FALSE(multi.IsVoiceReset());
    EXPECT_EQ(value(0x37, 3, 0x1A), before); // nothing copied
    ASSERT_EQ(port.messages().size(), m_pairs.size());
    for (int i = 0; i < m_pairs.size(); ++i)
        EXPECT_EQ(port.messages()[i].mid(4, 3), address(0x37, 3, m_pairs[i].second)) << i;
    // The flag is spent: the next read sends nothing.
    port.clear();
    ASSERT_TRUE(multi.GetData(0, u(program), data, size));
    EXPECT_TRUE(port.messages().isEmpty());
}

TEST_F(ReferenceMaps, APartOfAnUnknownBankGoesBackToTheFirstBank)
{
    for (int part = 0; part < 16; ++part) {
        store(0x37, part, 0x00, 0x3F);
        store(0x37, part, 0x01, 0x08);
    }
    store(0x37, 3, 0x00, 0x11);
    store(0x37, 3, 0x01, 0x22);
    store(0x37, 3, 0x02, 0x40);
    // The first bank (63/0) is voice-map category 6; its voice 0 is copied.
    markVoice(6, 0, 0x31);
    port.clear();

    // A write of the program alone does nothing for an unknown bank...
    write(0x37, 3, 0x02, 0x40);
    EXPECT_EQ(port.messages().size(), 1);
    port.clear();
    // ...after a multi receive, the part is set back and told so.
    EXPECT_TRUE(multi.CopyParamSet());
    EXPECT_EQ(sent(), (QList<QByteArray>{"F0 7D 10 5F 37 03 00 3F F7", "F0 7D 10 5F 37 03 01 00 F7",
                                         "F0 7D 10 5F 37 03 02 00 F7"}));
    EXPECT_EQ(value(0x37, 3, 0x00).toHex(), "3f");
    EXPECT_EQ(value(0x37, 3, 0x01).toHex(), "00");
    EXPECT_EQ(value(0x37, 3, 0x02).toHex(), "00");
    EXPECT_EQ(value(0x37, 3, 0x1A).toHex(), "31");
    port.clear();
    EXPECT_FALSE(multi.CopyParamSet()); // every bank is known now
    EXPECT_TRUE(port.messages().isEmpty());
}

TEST_F(ReferenceMaps, ACopyNeedsTheVoiceMap)
{
    multi.SetVoiceMap(nullptr);
    store(0x37, 3, 0x00, 0x3F);
    store(0x37, 3, 0x01, 0x08);
    const QByteArray before = value(0x37, 3, 0x1A);
    markVoice(0, 5, 0x11);
    write(0x37, 3, 0x02, 5);
    EXPECT_EQ(value(0x37, 3, 0x1A), before);
}

// Part 3's arpeggio switch (bit 02 of 37 pp 1F) turns off the parts whose
// compared value (37 pp 03) differs from part 3's; a changed compared value
// turns the part's own switch off.
TEST_F(ReferenceMaps, ArpeggioSwitchesOfDifferentPartsExcludeEachOther)
{
    for (int part : {0, 3, 5})
        store(0x37, part, 0x03, 2);
    store(0x37, 5, 0x03, 7);
    store(0x37, 0, 0x1F, 0x7F);
    store(0x37, 5, 0x1F, 0x7F);
    queued();
    write(0x37, 3, 0x1F, 0x7F);
    EXPECT_EQ(value(0x37, 0, 0x1F).toHex(), "7f");
    EXPECT_EQ(value(0x37, 3, 0x1F).toHex(), "7f");
    EXPECT_EQ(value(0x37, 5, 0x1F).toHex(), "7d"); // bits 02 and 80 cleared
    EXPECT_EQ(queued(), std::set<QByteArray>{address(0x37, 5, 0x1F)});

    // Part 3's channel now differs from part 0's, which is on: part 3 goes off.
    write(0x37, 3, 0x03, 9);
    EXPECT_EQ(value(0x37, 3, 0x1F).toHex(), "7d");
    EXPECT_EQ(value(0x37, 0, 0x1F).toHex(), "7f");

    // A switch written off changes nothing.
    store(0x37, 6, 0x1F, 0x7F);
    write(0x37, 3, 0x1F, 0x7D);
    EXPECT_EQ(value(0x37, 6, 0x1F).toHex(), "7f");
}

TEST_F(ReferenceMaps, TheRulesOfTheReferenceData)
{
    const CSpecialPrmInfo *special = multi.GetSpecialPrmInfo();
    ASSERT_EQ(special->GetRuleCount(), 1);
    const SPECIAL_PRM_DATA *rule = special->GetRule(0);
    ASSERT_EQ(rule->first.size(), 16);
    EXPECT_EQ(rule->first.at(15).address.toHex(), "370f1f");
    EXPECT_EQ(rule->second.at(15).address.toHex(), "370f03");
    const CCopyPrmInfo *copies = multi.GetCopyPrmInfo();
    EXPECT_EQ(copies->GetRepeatCount(), 16);
    EXPECT_EQ(copies->GetTrigger(15).toHex(), "370f02");
    EXPECT_EQ(copies->GetCategoryNo(0x3F, 0x28), 2);
    EXPECT_EQ(copies->GetCategoryNo(0x3F, 0x05), -1);
    EXPECT_TRUE(copies->SkipReason().isEmpty());
    EXPECT_TRUE(multi.GetCopyBlkInfo()->SkipReason().isEmpty());
    // The voice map has none.
    EXPECT_EQ(voice.GetCopyPrmInfo()->GetRepeatCount(), 0);
}

// A faulty copy or special rule does not stop the map: the copy rules are
// dropped whole, a faulty special rule alone, and each says where and why.
TEST(FaultyRules, AreLeftOutWithTheirReasonAndTheMapLoads)
{
    const struct
    {
        const char *name;
        QByteArray from, to;
        int copyRepeats; // what is left of the copy rules
        int specialRules; // and of the special rules
        const char *reason;
    } cases[] = {
        {"copy rules without BankMSB", "BankMSB=0,370000\r\n", "", 0, 1, "[PrmCopyInfo] BankMSB"},
        {"copy rules repeated too often", "repeat_cnt=16\r\nrepeat_address=0,", "repeat_cnt=99999\r\nrepeat_address=0,",
         0, 1, "repeat count 99999"},
        {"a copy set without its section", "[InfoDrum]", "[InfoDrums]", 0, 1, "no section [InfoDrum]"},
        {"a copy pair of a MIDI type with no address", "1=0,480025,0,37000A", "1=9,480025,0,37000A", 0, 1,
         "MIDI type 9"},
        {"a special rule without its section", "[SpArpSw]", "[SpArpSx]", 16, 0, "no section [SpArpSw]"},
        {"a special rule without its row", "param_size=1\r\n0=0,37001F", "param_size=1\r\n1=0,37001F", 16, 0,
         "[SpArpSw] row 0"},
        {"a special rule repeated too often", "repeat_cnt=16\r\nrepeat_address=000100,000100",
         "repeat_cnt=99999\r\nrepeat_address=000100,000100", 16, 0, "out of range"},
        {"special rules whose rows together repeat too often",
         "repeat_cnt=16\r\nrepeat_address=000100,000100\r\nparam_size=1\r\n0=0,37001F,0,370003",
         "repeat_cnt=2049\r\nrepeat_address=000100,000100\r\nparam_size=2\r\n0=0,37001F,0,370003\r\n"
         "1=0,37001F,0,370003",
         16, 0, "2 rows of 2049 repeats"},
    };
    const QString previous = CPrmCtrl::moduleFolderOverride();
    const auto restore = qScopeGuard([&previous] { CPrmCtrl::setModuleFolder(previous); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(editedReference(dir, c.from, c.to));
        CPrmCtrl::setModuleFolder(dir.path());
        CPrmCtrl multi;
        ASSERT_TRUE(multi.CreatePrmCtrl(0)) << multi.GetLoadError().toStdString();
        const CCopyPrmInfo *copies = multi.GetCopyPrmInfo();
        const CSpecialPrmInfo *special = multi.GetSpecialPrmInfo();
        EXPECT_EQ(copies->GetRepeatCount(), c.copyRepeats);
        EXPECT_EQ(special->GetRuleCount(), c.specialRules);
        const QString reason = c.copyRepeats == 0 ? copies->SkipReason() : special->SkipReason();
        EXPECT_TRUE(reason.contains(QLatin1String("MERX1_2.tpm"))) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << reason.toStdString();
        EXPECT_TRUE((c.copyRepeats == 0 ? special->SkipReason() : copies->SkipReason()).isEmpty());
        if (c.copyRepeats == 0) {
            EXPECT_EQ(copies->GetBankNum(), 0) << "no half rule is kept";
            QByteArray trigger = hex("370302");
            EXPECT_EQ(copies->CheckTriggerAddres(0, u(trigger), 3), -1);
        }
    }
}

// The block copy rule: a part's trigger copies whole blocks within the voice
// memory budget; the empty voice gives the part its initial block.
TEST_F(ReferenceMaps, BlockCopiesKeepToTheVoiceMemory)
{
    const QString folder = QString::fromLatin1(KELVA_DATA_DIR) + QStringLiteral("/VOZIVUDI/RX1_2/");
    PARTS_INFO part;
    part.size = 1;
    const auto trigger = [&](int p, uchar program) {
        QByteArray a = address(0x37, p, 0x02);
        uchar v[1] = {program};
        return multi.CheckTriggerAddres(0, u(a), &part, v, 0, 0, folder);
    };
    // Parts 0 to 2 hold 30 each: part 3's voice (63/8, program 1, listed in
    // the preset bank file) fits with the offset of 2: the sum is written.
    for (int p = 0; p < 3; ++p)
        store(0x3B, p, 0x00, 30);
    store(0x37, 3, 0x00, 0x3F);
    store(0x37, 3, 0x01, 0x08);
    store(0x37, 3, 0x02, 0x01);
    EXPECT_TRUE(trigger(3, 1));
    EXPECT_EQ(value(0x3B, 0x10, 0x00).toHex(), "5c"); // 92
    // 33 each leave no room: nothing changes.
    for (int p = 0; p < 3; ++p)
        store(0x3B, p, 0x00, 33);
    EXPECT_TRUE(trigger(3, 1));
    EXPECT_EQ(value(0x3B, 0x10, 0x00).toHex(), "5c");
    // Not a trigger of the rule: no copy.
    QByteArray volume = address(0x37, 3, 0x0D);
    uchar v[1] = {1};
    EXPECT_FALSE(multi.CheckTriggerAddres(0, u(volume), &part, v, 0, 0, folder));

    // Part 0 selects the empty voice (0/0, program 0): its board part block
    // goes back to the block's initial values.
    store(0x38, 0, 0x05, 0x11);
    store(0x37, 0, 0x00, 0);
    store(0x37, 0, 0x01, 0);
    store(0x37, 0, 0x02, 0);
    EXPECT_TRUE(trigger(0, 0));
    EXPECT_EQ(value(0x38, 0, 0x05).toHex(), "40");
    // A voice reset spends the check without copying.
    store(0x38, 0, 0x05, 0x11);
    multi.SetVoiceReset(true);
    EXPECT_TRUE(trigger(0, 0));
    EXPECT_FALSE(multi.IsVoiceReset());
    EXPECT_EQ(value(0x38, 0, 0x05).toHex(), "11");
}

// The preset bank file's voice counts keep to what each category holds: a
// count past it refuses the whole file, with its section and key, before a
// single voice is looked up (a huge count would otherwise set one lookup
// going for every number up to it).
TEST_F(ReferenceMaps, PresetBankCountsKeepToTheCategory)
{
    const int held = voice.GetVoiceMemCategoryInfo(0).voiceNum;
    ASSERT_GT(held, 1);
    const QByteArray voices = "Voice0=3F,08,00\r\nVoice1=3F,08,01\r\n";
    const struct
    {
        const char *name;
        QByteArray text;
        const char *reason; // null: the voice is found
    } cases[] = {
        {"as many as the category holds", "[CategoryNo0]\r\nVoiceNum=" + QByteArray::number(held) + "\r\n" + voices,
         nullptr},
        {"one more", "[CategoryNo0]\r\nVoiceNum=" + QByteArray::number(held + 1) + "\r\n" + voices,
         "[CategoryNo0] VoiceNum"},
        {"a count far past any category", "[CategoryNo0]\r\nVoiceNum=99999999\r\n" + voices, "[CategoryNo0] VoiceNum"},
        {"negative", "[CategoryNo0]\r\nVoiceNum=-1\r\n" + voices, "[CategoryNo0] VoiceNum"},
        {"a later category's count", "[CategoryNo0]\r\nVoiceNum=2\r\n" + voices + "[CategoryNo1]\r\nVoiceNum=99999999\r\n",
         "[CategoryNo1] VoiceNum"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("PresetBankInfo.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(c.text), c.text.size());
        f.close();
        BANK_DATA bank;
        bank.msb = 0x3F;
        bank.lsb = 0x08;
        bank.program = 0x01;
        QString reason;
        const bool found = multi.GetCopyBlkInfo()->GetBankData(dir.path() + QLatin1Char('/'), bank, &reason);
        EXPECT_EQ(found, c.reason == nullptr);
        if (c.reason) {
            EXPECT_TRUE(reason.contains(QLatin1String("PresetBankInfo.ini"))) << reason.toStdString();
            EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << reason.toStdString();
        } else {
            EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
            EXPECT_EQ(bank.category, 0);
            EXPECT_EQ(bank.voice, 1);
        }
    }
}
