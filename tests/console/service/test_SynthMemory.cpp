// The parameter memory root on the reference data: values in and out through
// the assign styles, the stand-in addresses of element 2, the bank and voice
// names of a part, and the hooks the session object calls.
#include "ServiceFixture.h"

#include "remote/CRemoteCtrlMng.h"

#include <gtest/gtest.h>

using namespace ServiceFixture;

namespace {

class SynthMemory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.ok());
        m_root = std::make_unique<CSynthMemory>(nullptr);
        ASSERT_TRUE(m_root->multiMap() && m_root->voiceMap()) << loadFailure(m_messages);
        m_root->SetMIDI(&port, 0);
    }

    MessageRecorder m_messages;
    DataFolder m_folder;
    std::unique_ptr<CSynthMemory> m_root;
    RecordingPort port;
};

TEST_F(SynthMemory, ValuesRoundTripThroughTheDeviceBytes)
{
    struct Case
    {
        int element, channel, param;
    };
    // Part volume (one byte), part detune and reverb time (two bytes).
    for (const Case c : {Case{0x37, 1, 0x0D}, Case{0x37, 1, 0x10}, Case{0x36, 1, 0x02}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.element << " " << c.channel << " " << c.param);
        const int min = m_root->GetIndParamMin(c.element, c.channel, c.param);
        const int max = m_root->GetIndParamMax(c.element, c.channel, c.param);
        ASSERT_LT(min, max);
        for (int value : {min, (min + max) / 2, max}) {
            port.clear();
            ASSERT_TRUE(m_root->SetIndParamAndDirty(c.element, c.channel, c.param, value, 0xFF));
            EXPECT_EQ(m_root->GetIndParam(c.element, c.channel, c.param), value);
            ASSERT_EQ(port.messages().size(), 1);
            const QByteArray m = port.messages().first();
            const char address[3] = {char(c.element), char(c.channel), char(c.param)};
            EXPECT_EQ(m.mid(4, 3), QByteArray(address, 3));
        }
    }
    // Unknown parameters read 0 and refuse writes.
    EXPECT_EQ(m_root->GetIndParam(0x7E, 0, 0), 0);
    EXPECT_FALSE(m_root->SetIndParamAndDirty(0x7E, 0, 0, 1, 0xFF));
    EXPECT_FALSE(m_root->SetIndParamAndDirty(0x37, 300, 0x0D, 1, 0xFF));
}

TEST_F(SynthMemory, PartSwitchElevenStandsForTheFilterDepthOfThePart)
{
    bool shown = false, enabled = true, shownPart = false, enabledPart = true;
    ASSERT_TRUE(m_root->GetWidgetWindowState(2, 6, 11, shown, enabled));
    ASSERT_TRUE(m_root->GetWidgetWindowState(55, 6, 39, shownPart, enabledPart));
    EXPECT_EQ(shown, shownPart);
    // Enabled follows the compare mode.
    EXPECT_FALSE(enabled);
    m_root->setCompareMode(true);
    m_root->GetWidgetWindowState(55, 6, 39, shown, enabled);
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(m_root->GetWidgetWindowState(2, 6, 12, shown, enabled));
    // Virtual elements are always dirty, real parameters never.
    EXPECT_EQ(m_root->GetParamDirtyFlag(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(m_root->GetParamDirtyFlag(55, 13), 0u);
}

TEST_F(SynthMemory, BankAndVoiceNamesOfAPart)
{
    // Part 4 on bank 63/1: the second preset bank.
    ASSERT_TRUE(m_root->SetIndParamAndDirty(55, 4, 0, 63, 0xFF));
    ASSERT_TRUE(m_root->SetIndParamAndDirty(55, 4, 1, 1, 0xFF));
    QString text;
    EXPECT_TRUE(m_root->GetBankNameString(4, text));
    EXPECT_EQ(text, QStringLiteral("PRE2"));
    int id = -1;
    EXPECT_TRUE(m_root->GetBankTableID(4, id));
    EXPECT_EQ(id, 7);
    QString byPart, byPair;
    EXPECT_EQ(m_root->GetVoiceNameString(4, 0, byPart), m_root->GetVoiceNameString(0, 0, 63, 1, byPair));
    EXPECT_EQ(byPart, byPair);
    // An unknown pair has no bank.
    ASSERT_TRUE(m_root->SetIndParamAndDirty(55, 4, 1, 99, 0xFF));
    EXPECT_FALSE(m_root->GetBankNameString(4, text));

    const int requests = m_root->voiceMap()->GetBulkReqCategorySize();
    EXPECT_FALSE(m_root->GetVoiceBulkReceiveName(requests, text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(m_root->GetBankType(m_root->voiceMap()->GetLibCateNum()), -1);
}

TEST_F(SynthMemory, VoiceClipboardRecordCopiesUpToTheEndOfTheCategory)
{
    CPrmCtrl *voices = m_root->voiceMap();
    int category = -1, count = 0;
    for (int c = 0; c < voices->GetLibCateNum() && category < 0; ++c) {
        if (voices->GetLibCateInfo(c).voiceNum >= 8) {
            category = c;
            count = voices->GetLibCateInfo(c).voiceNum;
        }
    }
    ASSERT_GE(category, 0) << "the reference voice map has no category with eight voices";
    int size = 0;
    ASSERT_NE(voices->GetVoiceMem(short(category), 3, &size), nullptr);
    auto voice = [&](int v) {
        int n = 0;
        const uchar *d = voices->GetVoiceMem(short(category), short(v), &n);
        return QByteArray(reinterpret_cast<const char *>(d), n);
    };
    // Make the source voices tell apart from the rest.
    for (int v = 3; v <= 5; ++v)
        ASSERT_TRUE(m_root->SetVoiceName(category, v, QStringLiteral("Clip%1").arg(v)));

    QByteArray record;
    ASSERT_TRUE(m_root->GetDataForClipboard(category, 3, 5, record));
    ASSERT_EQ(record.size(), 4 + 3 * size);
    EXPECT_EQ(record.left(4), QByteArray("u") + char(category) + char(3) + char(5));

    // Pasted at the next-to-last voice: two voices fit, the third is dropped.
    const QByteArray before = voice(count - 3);
    ASSERT_TRUE(m_root->SetDataFromClipboard(category, count - 2, record));
    EXPECT_EQ(voice(count - 3), before);
    EXPECT_EQ(voice(count - 2), record.mid(4, size));
    EXPECT_EQ(voice(count - 1), record.mid(4 + size, size));

    // Records that are not one, or do not fit the target's voice size.
    for (const QByteArray &bad : {record.left(3), QByteArray("x") + record.mid(1), record.left(record.size() - 1),
                                  QByteArray("u") + char(category) + char(5) + char(3) + record.mid(4)}) {
        EXPECT_FALSE(m_root->SetDataFromClipboard(category, 0, bad));
    }
    EXPECT_FALSE(m_root->GetDataForClipboard(category, 5, 3, record));
    EXPECT_FALSE(m_root->GetDataForClipboard(category, count - 1, count, record));

    // A block moved past the category's end is refused.
    EXPECT_FALSE(m_root->MoveVoicesInBank(category, 0, 2, count - 2));
    EXPECT_TRUE(m_root->MoveVoicesInBank(category, 3, 5, 0));
    EXPECT_EQ(voice(0), record.mid(4, size));
}

} // namespace

// A part's voice number written through the service takes the voice's
// settings into the part (the copy itself is the map's, tested there).
TEST_F(SynthMemory, AProgramWriteTakesTheVoicesSettingsIntoThePart)
{
    ASSERT_TRUE(m_root->SetIndParamAndDirty(0x37, 3, 0x00, 0x3F, 0xFF));
    ASSERT_TRUE(m_root->SetIndParamAndDirty(0x37, 3, 0x01, 0x08, 0xFF)); // Norm User 1
    QByteArray source = QByteArray::fromHex("410020");
    uchar *position = nullptr;
    uchar byteSize = 0;
    short blockSize = 0;
    ASSERT_TRUE(m_root->voiceMap()->GetVceMem()->GetData(0, 5, reinterpret_cast<uchar *>(source.data()), position,
                                                         byteSize, blockSize, true, 3));
    *position = 0x2A;
    port.clear();
    ASSERT_TRUE(m_root->SetIndParamAndDirty(0x37, 3, 0x02, 5, 0xFF));
    EXPECT_EQ(m_root->GetIndParam(0x37, 3, 0x1A), 0x2A);
    EXPECT_EQ(port.messages().size(), 1); // the program change itself only
}

namespace {

// Keeps the parts' voice settings aside while a voice is auditioned and puts
// them back: the kept copy is put back once, and each part's own settings are
// sent to the instrument again.
TEST_F(SynthMemory, VoiceParameterDataIsKeptPutBackOnceOrDropped)
{
    // Part 3's volume and portamento switch (a setting a program brings).
    const int volume = m_root->GetIndParam(0x37, 3, 0x0D);
    const int portamento = m_root->GetIndParam(0x37, 3, 0x1A);
    const auto edit = [this](int v, int p) {
        ASSERT_TRUE(m_root->SetIndParamAndDirty(0x37, 3, 0x0D, v, 0xFF));
        ASSERT_TRUE(m_root->SetIndParamAndDirty(0x37, 3, 0x1A, p, 0xFF));
    };

    m_root->getVoiceParameterData();
    edit(volume ^ 1, portamento ^ 1);
    port.clear();
    m_root->resetVoiceParameterData();
    EXPECT_EQ(m_root->GetIndParam(0x37, 3, 0x0D), volume);
    EXPECT_EQ(m_root->GetIndParam(0x37, 3, 0x1A), portamento);
    // The part's own settings are sent again, not the voice's.
    const QByteArray portamentoChange = QByteArray::fromHex("37031A").append(char(portamento));
    bool told = false;
    for (const QByteArray &m : port.messages())
        told = told || m.mid(4, 4) == portamentoChange;
    EXPECT_TRUE(told);
    EXPECT_FALSE(m_root->multiMap()->IsVoiceReset());

    // The copy went with the first reset; a dropped copy is not put back.
    edit(volume ^ 2, portamento ^ 1);
    m_root->resetVoiceParameterData();
    EXPECT_EQ(m_root->GetIndParam(0x37, 3, 0x0D), volume ^ 2);
    m_root->getVoiceParameterData();
    edit(volume, portamento);
    m_root->deleteVoiceParameterData();
    m_root->resetVoiceParameterData();
    EXPECT_EQ(m_root->GetIndParam(0x37, 3, 0x0D), volume);
    EXPECT_EQ(m_root->GetIndParam(0x37, 3, 0x1A), portamento);
}

class WindowRequests : public QObject
{
    Q_OBJECT
public:
    QList<QList<int>> requests;
public slots:
    void open(int window, int a, int b) { requests.append({window, a, b}); }
};

TEST_F(SynthMemory, TheRemoteSurfacesWindowRequestsReachTheConnectedReceiverOnce)
{
    WindowRequests receiver;
    EXPECT_FALSE(m_root->connectRemoteNotifier(nullptr, "1open(int,int,int)"));
    EXPECT_FALSE(m_root->connectRemoteNotifier(&receiver, nullptr));
    ASSERT_TRUE(m_root->multiMap()->IsRemoteCtrlMode());
    ASSERT_TRUE(m_root->connectRemoteNotifier(&receiver, "1open(int,int,int)"));
    // Connected again, as the session object does on every start: still once.
    m_root->connectRemoteNotifier(&receiver, "1open(int,int,int)");
    emit CRemoteCtrlMng::of(m_root->multiMap())->openGuiWindow(4, 5, 6);
    ASSERT_EQ(receiver.requests.size(), 1);
    EXPECT_EQ(receiver.requests.first(), (QList<int>{4, 5, 6}));
    // The voice map has no surface of its own to listen to.
    EXPECT_FALSE(m_root->voiceMap()->IsRemoteCtrlMode());
}

} // namespace

#include "test_SynthMemory.moc"
