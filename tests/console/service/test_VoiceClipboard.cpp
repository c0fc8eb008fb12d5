// Copying and pasting ranges of voices through the system clipboard, as the
// voice lists do.
#include "ServiceFixture.h"

#include "model/CPrmCtrl.h"
#include "service/ZantorQObj.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using namespace ServiceFixture;

namespace {

// The type under which copied records are read back; data placed under any other type is ignored
// by the paste calls.
const QString kMime = QStringLiteral("application/x-quorvel-zantor-editor-2");

class VoiceClipboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.ok());
        ASSERT_TRUE(m_service.loaded());
        // Copy, paste and the paste check are all called through this object.
        session = qobject_cast<ZantorIMemAPIQObject *>(m_service.api->MAPI_qself());
        ASSERT_NE(session, nullptr);
        voice = m_service.root()->voiceMap();
        // Every voice of the user banks different from every other.
        for (short bank = 0; bank < 3; ++bank)
            for (short v = 0; v < voice->GetVoiceMemCategoryInfo(bank).voiceNum; ++v) {
                int size = 0;
                uchar *bytes = voice->GetVoiceMem(bank, v, &size);
                // Each byte depends on its position, voice and bank and is kept to 7 bits. For
                // bank 1, voice 2, byte 0 this gives (0 + 14 + 31) & 0x7F = 45, so every voice
                // differs and the tests can tell which voice landed where.
                for (int i = 0; i < size; ++i)
                    bytes[i] = uchar((i * 3 + v * 7 + bank * 31) & 0x7F);
            }
        // Emptied so that no record left over from another test can satisfy a paste.
        QGuiApplication::clipboard()->clear();
    }

    // Gives an empty array when the voice map returns no bytes.
    QByteArray voiceBytes(short bank, short v)
    {
        int size = 0;
        const uchar *bytes = voice->GetVoiceMem(bank, v, &size);
        return bytes ? QByteArray(reinterpret_cast<const char *>(bytes), size) : QByteArray();
    }

    // Joins every voice of a bank so a refused paste can be shown to have left the whole bank
    // unchanged.
    QByteArray bankBytes(short bank)
    {
        QByteArray all;
        for (short v = 0; v < voice->GetVoiceMemCategoryInfo(bank).voiceNum; ++v)
            all += voiceBytes(bank, v);
        return all;
    }

    // Empty when the clipboard holds no mime data or nothing under kMime.
    static QByteArray onClipboard()
    {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        return data ? data->data(kMime) : QByteArray();
    }

    // QClipboard::setMimeData takes ownership of the object, so it is not deleted here.
    static void put(const QString &type, const QByteArray &bytes)
    {
        auto *data = new QMimeData;
        data->setData(type, bytes);
        QGuiApplication::clipboard()->setMimeData(data);
    }

    MessageRecorder m_messages;
    DataFolder m_folder;
    Service m_service;
    ZantorIMemAPIQObject *session = nullptr;
    CPrmCtrl *voice = nullptr;
};

TEST_F(VoiceClipboard, ARangeCopiedAndPastedAtTheEndOfABank)
{
    const int s = int(voiceBytes(0, 3).size());
    ASSERT_GT(s, 0);
    ASSERT_TRUE(session->copyToClipboard(0, 3, 5, nullptr));
    const QByteArray record = onClipboard();
    // The record is a 4-byte header followed by each copied voice in full. Here that is 4 + 3 * s;
    // the last two header bytes give the first and last voice copied.
    ASSERT_EQ(record.size(), 4 + 3 * s);
    EXPECT_EQ(record.left(4), QByteArray::fromHex("75000305"));
    EXPECT_EQ(record.mid(4), voiceBytes(0, 3) + voiceBytes(0, 4) + voiceBytes(0, 5));
    QByteArray same;
    // Builds the same record without going through the clipboard.
    ASSERT_TRUE(session->getVoiceData(0, 3, 5, same));
    EXPECT_EQ(same, record);

    EXPECT_TRUE(session->canPasteFromClipboard(1, 0)) << "another normal bank";
    EXPECT_FALSE(session->canPasteFromClipboard(2, 0)) << "a drum bank";
    EXPECT_FALSE(session->canPasteFromClipboard(6, 0)) << "a preset bank";
    EXPECT_FALSE(session->pasteFromClipboard(6, 0));

    // Three voices at voice 126 of a 128-voice bank: two fit, the paste holds.
    const QByteArray before125 = voiceBytes(1, 125);
    // Voices 126 and 127 receive voices 3 and 4, voice 5 has no slot left and is dropped, and the
    // call still succeeds.
    ASSERT_TRUE(session->pasteFromClipboard(1, 126));
    EXPECT_EQ(voiceBytes(1, 126), voiceBytes(0, 3));
    EXPECT_EQ(voiceBytes(1, 127), voiceBytes(0, 4));
    EXPECT_EQ(voiceBytes(1, 125), before125);

    // Into a bank of another voice size the record does not go.
    const QByteArray drum = bankBytes(2);
    // Refused when the target bank's voice size differs, and no voice of the bank changes.
    EXPECT_FALSE(session->pasteFromClipboard(2, 0));
    EXPECT_EQ(bankBytes(2), drum);
}

TEST_F(VoiceClipboard, RefusalsChangeNothing)
{
    // A one-voice record is kept as the reference that each refused copy must leave on the
    // clipboard.
    ASSERT_TRUE(session->copyToClipboard(0, 0, 0, nullptr));
    const QByteArray kept = onClipboard();
    ASSERT_FALSE(kept.isEmpty());
    const struct
    {
        const char *name;
        short bank, first, last;
    } copies[] = {
        {"first after last", 0, 5, 3},
        {"negative first", 0, -1, 2},
        {"beyond the bank", 2, 30, 32},
        {"no such bank", 40, 0, 0},
    };
    for (const auto &c : copies) {
        EXPECT_FALSE(session->copyToClipboard(c.bank, c.first, c.last, nullptr)) << c.name;
        EXPECT_EQ(onClipboard(), kept) << c.name;
    }

    const QByteArray bank1 = bankBytes(1);
    const struct
    {
        const char *name;
        QString type;
        QByteArray bytes;
    } records[] = {
        {"not a voice record", kMime, "x" + kept.mid(1)},
        {"a record one byte short", kMime, kept.left(kept.size() - 1)},
        {"first voice after the last", kMime, QByteArray::fromHex("75000100") + kept.mid(4)},
        {"another type", QStringLiteral("text/plain"), kept},
    };
    // Each malformed record is placed on the clipboard in turn; the paste must fail and leave bank
    // 1 exactly as it was.
    for (const auto &r : records) {
        put(r.type, r.bytes);
        EXPECT_FALSE(session->pasteFromClipboard(1, 0)) << r.name;
        EXPECT_EQ(bankBytes(1), bank1) << r.name;
    }
    put(QStringLiteral("text/plain"), kept);
    EXPECT_FALSE(session->canPasteFromClipboard(1, 0));
    // One byte is too short even for the 4-byte header.
    put(kMime, QByteArray("u"));
    EXPECT_FALSE(session->canPasteFromClipboard(1, 0)) << "one byte";
}

} // namespace
