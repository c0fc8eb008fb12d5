// The host program's own parts: its command line, the project file and the
// stream over it, MIDI messages to host events and back, and putting
// messages together from the runs a driver delivers.
#include "host/HostEventQueue.h"
#include "host/HostOptions.h"
#include "host/HostOutput.h"
#include "host/ProjectStream.h"
#include "host/TestSteps.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <thread>

namespace {

// Strips the spaces before decoding, so the spaced hex "90 3C 64" becomes the three bytes 0x90
// 0x3C 0x64 rather than stopping at the first space.
QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

// Each case lists the arguments after the program name, whether parsing succeeds, and the fields
// expected on success. "JACK" comes back as "jack", so the back-end name is lowercased. "oss" is
// refused, as are --virtual together with --midi-in, an option without its value, an unknown
// option and a bare word.
TEST(HostOptions, CommandLines)
{
    const struct
    {
        QStringList args;
        bool ok;
        QString midiIn, midiOut, backEnd, project;
        bool listPorts, forceVirtual;
    } cases[] = {
        {{}, true, {}, {}, {}, {}, false, false},
        {{"--midi-in", "A", "--midi-out", "B"}, true, "A", "B", {}, {}, false, false},
        {{"--midi-backend", "JACK", "--list-ports"}, true, {}, {}, "jack", {}, true, false},
        {{"--virtual", "--project", "x.rx12"}, true, {}, {}, {}, "x.rx12", false, true},
        {{"--midi-backend", "oss"}, false, {}, {}, "oss", {}, false, false},
        {{"--virtual", "--midi-in", "A"}, false, "A", {}, {}, {}, false, true},
        {{"--midi-in"}, false, {}, {}, {}, {}, false, false},
        {{"--bogus"}, false, {}, {}, {}, {}, false, false},
        {{"stray"}, false, {}, {}, {}, {}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const HostOptions o = HostOptions::parse(QStringList{"rx12edit"} + c.args);
        EXPECT_EQ(o.error.isEmpty(), c.ok) << o.error.toStdString();
        // On a refusal only the error text is checked; the other fields may hold whatever was
        // parsed before the fault, such as "oss" or "A" in the table.
        if (!c.ok)
            continue;
        EXPECT_EQ(o.midiIn, c.midiIn);
        EXPECT_EQ(o.midiOut, c.midiOut);
        EXPECT_EQ(o.backEnd, c.backEnd);
        EXPECT_EQ(o.project, c.project);
        EXPECT_EQ(o.listPorts, c.listPorts);
        EXPECT_EQ(o.forceVirtual, c.forceVirtual);
    }
    // The help names the user options but hides the two test-only ones, --quit-when-ready and
    // --first-paint-figures.
    EXPECT_TRUE(HostOptions::helpText().contains("--midi-in"));
    EXPECT_FALSE(HostOptions::helpText().contains("quit-when-ready"));
    EXPECT_FALSE(HostOptions::helpText().contains("first-paint-figures"));
}

// -1 stands for "not asked for", while 0 is a valid idle time. Negative, non-numeric and empty
// values are each refused with an error that names the option.
TEST(HostOptions, FirstPaintFiguresTakeAnIdleTimeInMilliseconds)
{
    EXPECT_EQ(HostOptions::parse({"rx12edit"}).firstPaintIdleMs, -1);
    const HostOptions zero = HostOptions::parse({"rx12edit", "--first-paint-figures", "0"});
    EXPECT_TRUE(zero.error.isEmpty());
    EXPECT_EQ(zero.firstPaintIdleMs, 0);
    EXPECT_EQ(HostOptions::parse({"rx12edit", "--first-paint-figures", "5000"}).firstPaintIdleMs, 5000);
    // The empty string is a separate argument here, so the option does get a value, just one that
    // is not a number.
    for (const char *bad : {"-1", "soon", ""}) {
        SCOPED_TRACE(bad);
        const HostOptions o = HostOptions::parse({"rx12edit", "--first-paint-figures", bad});
        EXPECT_TRUE(o.error.contains("--first-paint-figures")) << o.error.toStdString();
    }
}

// The end-to-end test's steps name screenshots and documents, never paths:
// a step file cannot make the editor write or read outside its own folder.
TEST(TestSteps, StepsThatNameAPathOrAreMalformedAreRefused)
{
    const struct
    {
        const char *line;
        bool ok;
    } cases[] = {
        {"menu File > Save As...", true},
        {"file e2e.zkf", true},
        {"answer No", true},
        {"click ChannelStrip#3/DetailButton", true},
        {"file ../e2e.zkf", false},
        {"file /tmp/e2e.zkf", false},
        {"file e2e", false},
        {"shot ../01-start", false},
        {"menu File", false},
        {"menu > Save As...", false},
        {"menu File > > Save", false},
        {"answer", false},
        {"type hello", false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const QString path = dir.filePath(QStringLiteral("steps.txt"));
        QFile f(path);
        // The same file is reused for every case, and Truncate drops the previous case's longer
        // content.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("# a comment\n") + c.line + "\n");
        f.close();
        TestSteps steps;
        QString error;
        EXPECT_EQ(steps.load(path, &error), c.ok) << error.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(error.contains(path + QStringLiteral(":2:"))) << error.toStdString();
        }
    }
}

// "quit" ends the editor whatever modal window is up: one that refuses its
// close box (a transfer window while its transfer runs) is waited out, as
// quitting past it would be refused and the quit lost; one that takes its
// close (an offer) is closed.
TEST(TestSteps, QuitEndsTheEditorPastAModalWindow)
{
    // A dialog that can ignore its close event, standing in for a window that refuses its close
    // box until told otherwise.
    class Modal : public QDialog
    {
    public:
        using QDialog::QDialog;
        bool refuses = false;

    protected:
        void closeEvent(QCloseEvent *event) override
        {
            if (refuses)
                event->ignore();
            else
                QDialog::closeEvent(event);
        }
    };

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("steps.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("quit\n");
    f.close();

    // With transfer true the window refuses closing until the 400 ms timer clears refuses and
    // accepts it. With false it takes the first close.
    for (const bool transfer : {true, false}) {
        SCOPED_TRACE(transfer ? "a running transfer's window" : "an offer");
        TestSteps steps;
        QString error;
        ASSERT_TRUE(steps.load(path, &error)) << error.toStdString();
        QWidget editor;
        editor.show();
        Modal modal(&editor);
        modal.setModal(true);
        modal.refuses = transfer;
        bool quitWhileRefusing = false;
        // Records refuses at the moment the application quits. Quitting while the window still
        // refused means the window was forced past, which must not happen.
        const QMetaObject::Connection quitting = QObject::connect(
            qApp, &QCoreApplication::aboutToQuit, [&] { quitWhileRefusing = modal.refuses; });
        // The zero-delay timer runs exec() only once the event loop below is running, so the
        // modal's own loop nests inside QApplication::exec.
        QTimer::singleShot(0, &modal, [&] { modal.exec(); });
        if (transfer) {
            // The transfer ends after the steps have met its window a few
            // times.
            QTimer::singleShot(400, &modal, [&] {
                modal.refuses = false;
                modal.accept();
            });
        }
        // If the quit is lost, the watchdog ends the loop with 9 after 30 s. QApplication::exec
        // then returns 9 rather than hanging, and the check against 0 fails.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(9); });
        watchdog.start(30000);
        steps.start(20000);
        EXPECT_EQ(QApplication::exec(), 0) << "the quit was lost";
        EXPECT_FALSE(quitWhileRefusing);
        EXPECT_FALSE(editor.isVisible());
        // The lambda captures modal and quitWhileRefusing by reference, and both die at the end of
        // this iteration. Disconnecting keeps a later aboutToQuit from touching them.
        QObject::disconnect(quitting);
    }
}

TEST(ProjectStream, ReadFailsOnAShortStreamAndReadsNothing)
{
    // Three bytes: asking for 4 fails outright, sets read to 0 and consumes nothing (remaining
    // stays 3). Asking for 2 then succeeds from the start. Writes go to a separate buffer that
    // written() returns. The expected 0 from Release means this was the only reference.
    auto *stream = new ProjectStream(bytes("01 02 03"));
    char buffer[4] = {0, 0, 0, 0};
    uint32_t read = 99;
    EXPECT_EQ(stream->Read(buffer, 4, &read), KResult::Fail);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(stream->remaining(), 3);
    EXPECT_EQ(stream->Read(buffer, 2, &read), KResult::Ok);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(QByteArray(buffer, 2), bytes("01 02"));
    uint32_t written = 0;
    EXPECT_EQ(stream->Write("ab", 2, &written), KResult::Ok);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(stream->written(), QByteArray("ab"));
    EXPECT_EQ(stream->Release(), 0u);
}

TEST(ProjectStream, ProjectFilesRoundTripAndBrokenOnesSayWhy)
{
    QTemporaryDir dir;
    // The two ids differ only in their first value. Loading with the wrong one is refused as
    // "another editor"'s file.
    const K_GUID mine(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    const K_GUID other(9, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    const QString path = dir.filePath("p.rx12");
    QString error;
    const QByteArray state = bytes("00 11 22 33 44");
    ASSERT_TRUE(ProjectStream::saveFile(path, mine, state, &error)) << error.toStdString();
    QByteArray back;
    ASSERT_TRUE(ProjectStream::loadFile(path, mine, &back, &error));
    EXPECT_EQ(back, state);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    const struct
    {
        const char *name;
        QByteArray content;
        K_GUID id;
        const char *why;
    } broken[] = {
        {"another editor's", good, other, "another editor"},
        {"cut short", good.left(good.size() - 1), mine, "announces 5 bytes"},
        {"longer", good + "x", mine, "announces 5 bytes"},
        {"not a project", QByteArray("hello world, this is no project file"), mine, "RX12PROJ"},
        {"empty", QByteArray(), mine, "RX12PROJ"},
        {"newer format", QByteArray(good).replace(11, 1, "\x02"), mine, "format 2"},
    };
    for (const auto &b : broken) {
        SCOPED_TRACE(b.name);
        const QString p = dir.filePath(QString::fromLatin1(b.name));
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b.content);
        f.close();
        // Preset so the check below proves a failed load leaves the output as it was.
        QByteArray out = "untouched";
        EXPECT_FALSE(ProjectStream::loadFile(p, b.id, &out, &error));
        EXPECT_TRUE(error.contains(QLatin1String(b.why))) << error.toStdString();
        EXPECT_TRUE(error.contains(p));
        EXPECT_EQ(out, QByteArray("untouched"));
    }
    // A file far larger than any project is refused before it is read whole.
    QFile huge(dir.filePath("huge"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(good);
    // 4 << 30 is 4 GiB. Refusing it from its size alone keeps the loader from reading gigabytes of
    // zeros.
    ASSERT_TRUE(huge.resize(qint64(4) << 30)); // sparse: nothing is written
    huge.close();
    QByteArray out = "untouched";
    EXPECT_FALSE(ProjectStream::loadFile(huge.fileName(), mine, &out, &error));
    EXPECT_TRUE(error.contains(QLatin1String("larger than any project"))) << error.toStdString();
    EXPECT_EQ(out, QByteArray("untouched"));

    // A missing file and a folder that does not exist both fail plainly.
    EXPECT_FALSE(ProjectStream::loadFile(dir.filePath("missing"), mine, &back, &error));
    EXPECT_FALSE(ProjectStream::saveFile(dir.filePath("no/such/folder/p"), mine, state, &error));
}

TEST(HostEvents, MessagesBecomeEventsAndEventsMessages)
{
    // One message of each channel-voice kind (note off/on, poly pressure, control, program,
    // channel pressure, pitch bend) and two SysEx messages, the second empty. Each must become an
    // event on port 7 and turn back into the same bytes.
    const char *messages[] = {"90 3C 64", "81 40 00", "A2 3C 10", "BF 07 7F", "C4 09", "D3 40", "E8 00 40",
                              "F0 43 10 4C 00 00 7E 00 F7", "F0 F7"};
    for (const char *m : messages) {
        SCOPED_TRACE(m);
        tagMPEVENT event;
        ASSERT_TRUE(HostEventQueue::toEvent(7, bytes(m), &event));
        EXPECT_EQ(event.port, 7u);
        EXPECT_EQ(HostOutput::toMessage(event).toHex(' '), bytes(m).toHex(' '));
        if (event.type == MPEvent::SysEx) {
            // SysEx is kept without its leading F0, so the 9-byte message is stored as 8 and "F0
            // F7" as 1.
            EXPECT_EQ(event.length, uint32_t(bytes(m).size() - 1)) << "stored without its F0";
        }
        HostEventQueue::freeEvent(event);
    }
    // Refused: a real-time byte, a song position, a data byte without status, a SysEx without F7,
    // and a note-on with two bytes too many.
    for (const char *m : {"F8", "F2 01 02", "3C 40", "F0 43 10", "90 01 02 03 04"}) {
        tagMPEVENT event;
        EXPECT_FALSE(HostEventQueue::toEvent(7, bytes(m), &event)) << m;
    }
    tagMPEVENT unknown;
    std::memset(&unknown, 0, sizeof unknown);
    // An event type toMessage does not know yields no bytes. The memset zeroes every other field
    // first.
    unknown.type = 0x1000;
    EXPECT_TRUE(HostOutput::toMessage(unknown).isEmpty());
}

// A component's event filter that takes every event and says on which
// thread it was called.
class TakingFilter : public HostObject<IMPEventFilter>
{
public:
    KRESULT MPOnEvents(IMPEventQueue *queue, const tagMPQSTATUS &) override
    {
        threads.push_back(std::this_thread::get_id());
        uint32_t position = 0, more = 0;
        tagMPEVENT event;
        // Walks the queue with first then next, using the same mask both times. It stops when a
        // call fails or more reports no further event.
        for (KRESULT r = queue->MPGetFirstEvent(&position, &event, &more, 0x3F0FFF); r == KResult::Ok;
             r = queue->MPGetNextEvent(&position, &event, &more, 0x3F0FFF)) {
            taken.append(HostOutput::toMessage(event).toHex(' '));
            // Each event is freed after conversion, since SysEx events carry their own data.
            HostEventQueue::freeEvent(event);
            if (!more)
                break;
        }
        return KResult::Ok;
    }
    KRESULT MPGetSupportedTimeFormats(MPTIME_FORMAT *, MPTIME_FORMAT *, uint32_t *) override { return KResult::Ok; }
    KRESULT MPSetTimeFormat(MPTIME_FORMAT) override { return KResult::Ok; }

    std::vector<std::thread::id> threads;
    QList<QByteArray> taken;
};

// The MIDI layer's delivery thread hands each message to the component's
// filter itself: no further queue and thread of the host's lie between.
TEST(HostEvents, TheFilterTakesEachMessageOnTheThreadThatPushedIt)
{
    // Both objects start with one reference and are given up with Release, not delete.
    auto *queue = new HostEventQueue;
    auto *filter = new TakingFilter;
    queue->start(filter);
    std::thread::id delivery;
    // Both pushes run on a thread of their own that is joined before any check. Since the filter
    // already holds both messages, push must have called it synchronously on that thread.
    std::thread([&] {
        delivery = std::this_thread::get_id();
        EXPECT_TRUE(queue->push(3, bytes("90 3C 64")));
        EXPECT_TRUE(queue->push(3, bytes("F0 43 10 4C F7")));
    }).join();
    EXPECT_EQ(filter->taken, QList<QByteArray>({"90 3c 64", "f0 43 10 4c f7"})) << "taken before push returned";
    // Two entries, both the delivery thread's id, one for each push.
    EXPECT_EQ(filter->threads, std::vector<std::thread::id>(2, delivery));
    EXPECT_EQ(queue->forwarded(), 2u);
    queue->stop();
    // After stop, a push is refused and counted as dropped instead of reaching the filter.
    EXPECT_FALSE(queue->push(3, bytes("90 3C 64"))) << "stopped: dropped";
    EXPECT_EQ(queue->dropped(), 1u);
    queue->Release();
    filter->Release();
}

} // namespace
