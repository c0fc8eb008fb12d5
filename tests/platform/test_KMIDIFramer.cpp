/*
 * Tests of KMIDIFramer, which takes MIDI bytes in runs of any size and calls back once for each
 * whole message it finds. frame() feeds every run to the same framer, so running status and
 * unfinished messages carry from one run to the next. expectFrames gives each case a fresh framer
 * with the default system-exclusive limit and the chosen system-common mode, then compares the
 * messages it emits with the case's list. Other tests cover the size limit, the drop count,
 * reset() and the static length table.
 */
#include "platform/midi/KMIDIFramer.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include <vector>

namespace {

QByteArray bytes(const char *hex)
{
    // Spaces are removed before decoding, so "90 3C" gives the two bytes 0x90 and 0x3C.
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

QList<QByteArray> frame(KMIDIFramer &framer, const std::vector<const char *> &runs)
{
    QList<QByteArray> got;
    for (const char *run : runs) {
        const QByteArray b = bytes(run);
        // A run may yield no message or several; each one is turned back into upper-case hex with
        // spaces, so it can be compared directly with the strings written in the cases.
        framer.feed(reinterpret_cast<const Byte *>(b.constData()), size_t(b.size()), [&](const Byte *m, size_t n) {
            got << QByteArray(reinterpret_cast<const char *>(m), qsizetype(n)).toHex(' ').toUpper();
        });
    }
    return got;
}

struct Case
{
    const char *name;
    std::vector<const char *> runs;
    std::vector<const char *> messages;
};

void expectFrames(KMIDIFramer::SystemCommon mode, const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new framer for each case keeps the running status and half-read messages of one case
        // out of the next.
        KMIDIFramer framer(KMIDIFramer::DefaultMaxSysEx, mode);
        QList<QByteArray> expected;
        for (const char *m : c.messages)
            expected << QByteArray(m);
        EXPECT_EQ(frame(framer, c.runs), expected);
    }
}

// What the readers of a source (the host, the virtual instrument) get.
TEST(KMIDIFramer, ReadersGetWholeMessagesFromAnyRuns)
{
    expectFrames(KMIDIFramer::SystemCommon::Drop,
                 {
                     {"whole messages", {"90 3C 64 80 3C 00"}, {"90 3C 64", "80 3C 00"}},
                     {"running status", {"90 3C 64 3D 65"}, {"90 3C 64", "90 3D 65"}},
                     {"system-exclusive over runs", {"F0 43 10", "4C 00", "7E F7"}, {"F0 43 10 4C 00 7E F7"}},
                     {"real time inside a message",
                      {"F0 43 F8 10 F7", "90 F8 3C 64"},
                      {"F8", "F0 43 10 F7", "F8", "90 3C 64"}},
                     {"F0 inside F0 starts again", {"F0 01 02 F0 03 F7"}, {"F0 03 F7"}},
                     {"status ends an unterminated one", {"F0 01 02 C1 05"}, {"C1 05"}},
                     {"stray data dropped", {"3C 40 C0 01"}, {"C0 01"}},
                     {"system common dropped", {"F2 01 02 90 3C 64"}, {"90 3C 64"}},
                     {"stray F7", {"F7 D1 22"}, {"D1 22"}},
                     {"stray F7 ends a channel message", {"90 3C F7 3D 65"}, {"90 3D 65"}},
                     {"message split over runs", {"B0", "07", "7F"}, {"B0 07 7F"}},
                 });
}

// What an output hands to a back end that takes one message at a time.
TEST(KMIDIFramer, OutputsPassSystemCommonMessages)
{
    expectFrames(KMIDIFramer::SystemCommon::Pass,
                 {
                     {"song position", {"F2 01 02 90 3C 64"}, {"F2 01 02", "90 3C 64"}},
                     {"quarter frame and tune request", {"F1 20 F6"}, {"F1 20", "F6"}},
                     {"system common clears running status", {"90 3C 64 F3 05 3D 65"}, {"90 3C 64", "F3 05"}},
                     {"unfinished one dropped", {"F2 01 90 3C 64"}, {"90 3C 64"}},
                 });
}

TEST(KMIDIFramer, ATooLongDumpIsDroppedWholeAndTheNextOneIsFine)
{
    // Eight bytes with F0 and F7 pass; nine do not.
    KMIDIFramer small(8, KMIDIFramer::SystemCommon::Drop);
    // The first dump is exactly 8 bytes and passes, the 9-byte one is dropped whole, and the short
    // dump after it shows the framer has recovered.
    EXPECT_EQ(frame(small, {"F0 01 02 03 04 05 06 F7", "F0 01 02 03 04 05 06 07 F7", "F0 01 F7"}),
              (QList<QByteArray>{"F0 01 02 03 04 05 06 F7", "F0 01 F7"}));
    // Only the 9-byte dump counts here; the two that passed add nothing.
    EXPECT_EQ(small.dropped(), 1);
    // The long one is skipped to its F7 even when a real-time byte comes in its tail.
    EXPECT_EQ(frame(small, {"F0 01 02 03 04 05 06 07 08", "F8 09 F7 90 3C 64"}),
              (QList<QByteArray>{"F8", "90 3C 64"}));
    small.reset();
    // After reset there is no status byte, so the data bytes are stray and are dropped.
    EXPECT_EQ(frame(small, {"3C 64"}), QList<QByteArray>{}) << "reset forgets running status";
}

TEST(KMIDIFramer, MessageLengthsFollowTheStatusByte)
{
    // Each pair is a status byte and the length expected for it. Data bytes count as 1, and F0
    // gives 0 because a system-exclusive message has no fixed length.
    const std::pair<int, size_t> cases[] = {
        {0x00, 1}, {0x7F, 1}, {0x80, 3}, {0x9F, 3}, {0xA0, 3}, {0xB5, 3}, {0xC5, 2}, {0xD0, 2}, {0xE3, 3},
        {0xF0, 0}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF6, 1}, {0xF7, 1}, {0xF8, 1}, {0xFF, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KMIDIFramer::messageLength(Byte(c.first)), c.second) << std::hex << c.first;
}

} // namespace
