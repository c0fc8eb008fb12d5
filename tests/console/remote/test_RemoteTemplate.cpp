// The remote template reader: the reference template loads without a word,
// and each broken variant fails the reader it should, with its message, and
// leaves the surface off.
#include "RemoteFixture.h"

#include "model/CPrmCtrl.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

using namespace RemoteFixture;

namespace {

// The caption of the last box, which says the surface is off. withoutRepeatedReasons cuts that box
// down to this caption so the tables below can name it without a folder path.
const QString kMakeListFailed = QStringLiteral("ERROR|RemoteCtrl-MakeList");

// The box naming which reader of the list failed. For example, failedReader(4) gives
// "CRemoteCtrlMng::MakeList - 4|ERROR", which the empty [BankGroup] case expects.
QString failedReader(int n)
{
    return QStringLiteral("CRemoteCtrlMng::MakeList - %1|ERROR").arg(n);
}

// A reader's caption with the "|ERROR" tail the boxes carry. The caption goes through Latin-1, so
// the captions given here must stay within it.
QString error(const char *caption)
{
    return QString::fromLatin1(caption) + QStringLiteral("|ERROR");
}

// The messages with the reasons the last box repeats cut off: the table
// below names each fault by the box its reader showed.
QStringList withoutRepeatedReasons(QStringList messages)
{
    // Works on the copy taken by value. Only a message that begins with the caption followed by a
    // blank line is cut back to the bare caption. For example,
    // "ERROR|RemoteCtrl-MakeList\n\n<path>\n<reason>" becomes "ERROR|RemoteCtrl-MakeList". Every
    // other message passes through unchanged.
    for (QString &m : messages)
        if (m.startsWith(kMakeListFailed + QStringLiteral("\n\n")))
            m = kMakeListFailed;
    return messages;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only if the open succeeded and every byte was written. Truncate means a shorter text
    // never keeps the old file's tail.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so callers cannot tell a missing file from an
    // empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The surface is attached before the map is created, the same order every test here keeps. The
// messages are checked only after CreatePrmCtrl has run.
TEST(RemoteTemplate, TheReferenceTemplateLoadsWithoutAMessage)
{
    SurfaceMessages messages;
    ManualTimer timer;
    DataFolder folder;
    ASSERT_TRUE(folder.ok());
    CPrmCtrl map;
    CRemoteCtrlMng::attach(map);
    ASSERT_TRUE(map.CreatePrmCtrl(0));
    EXPECT_EQ(messages.messages(), QStringList());
    EXPECT_TRUE(map.GetRemoteCtrlMng()->isActive());
    EXPECT_EQ(CRemoteCtrlMng::of(&map)->templatePath(), templateFile(folder));
}

TEST(RemoteTemplate, BrokenVariantsFailTheirReader)
{
    // prepare edits the copied data folder and returns false when its edit could not be made,
    // which stops that case at the ASSERT below. messages holds the boxes expected, in order and
    // after trimming, and active says whether the surface stays on.
    struct Case
    {
        const char *what;
        std::function<bool(const QString &dir)> prepare;
        QStringList messages;
        bool active;
    };
    // The inner lambda copies from and to, so the prepare stays valid after inTemplate returns.
    // The prepare's result is the result of edit.
    const auto inTemplate = [](const QByteArray &from, const QByteArray &to) {
        return [from, to](const QString &dir) { return edit(dir + QStringLiteral("/RX1_2REMOTE.tpr"), from, to); };
    };
    // The cases with active false all end with kMakeListFailed. Of the cases that stay on, the
    // [OnOffStyle] one is the only one that expects a message.
    const Case cases[] = {
        {"a list counted by \"size\" instead of \"Size\"", inTemplate("[KeyIDList]\r\nSize=", "[KeyIDList]\r\nsize="),
         {error("Keyword \"Size\" is not found...\nSECTION [KeyIDList]"), failedReader(1), kMakeListFailed},
         false},
        {"line feeds without carriage returns",
         [](const QString &dir) {
             const QString path = dir + QStringLiteral("/RX1_2REMOTE.tpr");
             QByteArray text = readFile(path);
             // If the template held no "\r\n", the replace would change nothing and the case would
             // test nothing. The contains check makes such a prepare fail instead.
             return text.contains("\r\n") && writeFile(path, text.replace("\r\n", "\n"));
         },
         {QStringLiteral("9KQ|Not support"), kMakeListFailed},
         false},
        {"a type family that names the type by its prefix", inTemplate("[Support]\r\nSize=1\r\n0=9KQ", "[Support]\r\nSize=1\r\n0=9K"),
         {},
         true},
        {"no template of the type", inTemplate("[Support]\r\nSize=1\r\n0=9KQ", "[Support]\r\nSize=1\r\n0=8XR"),
         {QStringLiteral("9KQ|Not support"), kMakeListFailed},
         false},
        {"60 keys", inTemplate("[KeyIDList]\r\nSize=61", "[KeyIDList]\r\nSize=60"),
         {error("Number of KEY ID is not right.\nYou must register 61 ID by all means."), failedReader(1),
          kMakeListFailed},
         false},
        {"no bank of parts", inTemplate("[BankGroup]\r\nSize=2", "[BankGroup]\r\nSize=0"),
         {error("Number of \"Size\" is not right...(0)\nSECTION [BankGroup]"), failedReader(4), kMakeListFailed},
         false},
        {"a page that is neither a window nor a section",
         inTemplate("[MixerPart]\r\nSize=2\r\n0=MixPan", "[MixerPart]\r\nSize=2\r\n0=NoSuchPage"),
         {error("[NoSuchPage] is not registered with [WindowList]..."),
          error("Cannot build a Window-Tree...\n SECTION [MixerTree]"), failedReader(9), kMakeListFailed},
         false},
        {"a variable line without its flags",
         inTemplate("0=0,0,0,0,1,37000E,0,-1,-1,1\r\n", "0=0,0,0,0,1,37000E\r\n"),
         {error("Function \"ReadVariaLine\" gave back an error."), failedReader(10), kMakeListFailed},
         false},
        {"two characters as the fill character",
         inTemplate("[InvalidChar]\r\nSize=1\r\n0=1,---", "[InvalidChar]\r\nSize=1\r\n0=0,ab"),
         {error("I can register only character one...\nSECTION [InvalidChar]"), failedReader(15), kMakeListFailed},
         false},
        {"a bit mask shorter than its byte count", inTemplate("[BitMaskPattern]\r\nSize=1\r\n0=1,02",
                                                              "[BitMaskPattern]\r\nSize=1\r\n0=3,0102"),
         {error("A value is not right...\n SECTION [BitMaskPattern] - ITEM [Size] - NUMBER [0]"), failedReader(18),
          kMakeListFailed},
         false},
        {"a display style without parameters: said, and left out",
         inTemplate("[OnOffStyle]\r\nParamSize=1", "[OnOffStyle]\r\nParamSize=0"),
         {error("Number of \"ParamSize\" is not right...(0)\nSECTION [OnOffStyle]")},
         true},
        {"no parts.ini: no select tables, no message",
         [](const QString &dir) { return QFile::remove(dir + QStringLiteral("/parts.ini")); },
         {},
         true},
        {"a smaller template that also supports the type comes second",
         [](const QString &dir) {
             // A file holding only a [Support] section for the same type. The case expects silence
             // and the reference template as the path.
             return writeFile(dir + QStringLiteral("/AAA.tpr"), "[Support]\r\nSize=1\r\n0=9KQ\r\n");
         },
         {},
         true},
        {"a larger one comes first",
         [](const QString &dir) {
             QByteArray text = readFile(dir + QStringLiteral("/RX1_2REMOTE.tpr"));
             text.replace("[KeyIDList]\r\nSize=61", "[KeyIDList]\r\nSize=60");
             // A copy with the key count broken, made larger than the reference by the ';' and the
             // 400 'x' line. The case expects the key-count failure and no path, so this copy is
             // the one read.
             return writeFile(dir + QStringLiteral("/ZZZ.tpr"), text + ';' + QByteArray(400, 'x') + "\r\n");
         },
         {error("Number of KEY ID is not right.\nYou must register 61 ID by all means."), failedReader(1),
          kMakeListFailed},
         false},
    };
    for (const Case &c : cases) {
        // Each case gets its own folder, message capture and timer, so no edit or box carries over
        // into the next case.
        SCOPED_TRACE(c.what);
        SurfaceMessages messages;
        ManualTimer timer;
        DataFolder folder;
        ASSERT_TRUE(folder.ok());
        ASSERT_TRUE(c.prepare(dataDir(folder)));
        CPrmCtrl map;
        CRemoteCtrlMng::attach(map);
        // The memory map itself stays usable whatever its surface made of the template.
        ASSERT_TRUE(map.CreatePrmCtrl(0));
        // The tail of the last box holds a folder path that differs per run. The next test checks
        // that tail.
        EXPECT_EQ(withoutRepeatedReasons(messages.messages()), c.messages);
        CRemoteCtrlMng *surface = CRemoteCtrlMng::of(&map);
        EXPECT_EQ(surface->isActive(), c.active);
        // A template that failed leaves no tables behind, not even its path.
        EXPECT_EQ(surface->templatePath(), c.active ? templateFile(folder) : QString());
    }
}

// The box that says the surface is off is the one a user reads last: it
// names the file and repeats each fault the readers found, not a bare
// "RemoteCtrl-MakeList".
TEST(RemoteTemplate, TheFailureBoxSaysWhichFileFailedAndWhy)
{
    struct Case
    {
        const char *what;
        QByteArray from, to;
        bool inTemplate; // the file named, else the folder searched
        QStringList reasons;
    };
    // Reasons appear without their "|ERROR" tail. The not-supported fault shows here as "9KQ: Not
    // support", not "9KQ|Not support".
    const Case cases[] = {
        {"a broken section", "[KeyIDList]\r\nSize=61", "[KeyIDList]\r\nSize=60", true,
         {QStringLiteral("Number of KEY ID is not right.\nYou must register 61 ID by all means.")}},
        {"two broken sections", "[MixerPart]\r\nSize=2\r\n0=MixPan", "[MixerPart]\r\nSize=2\r\n0=Nowhere", true,
         {QStringLiteral("[Nowhere] is not registered with [WindowList]..."),
          QStringLiteral("Cannot build a Window-Tree...\n SECTION [MixerTree]")}},
        {"no template of the type", "[Support]\r\nSize=1\r\n0=9KQ", "[Support]\r\nSize=1\r\n0=8XR", false,
         {QStringLiteral("9KQ: Not support")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SurfaceMessages messages;
        ManualTimer timer;
        DataFolder folder;
        ASSERT_TRUE(folder.ok());
        ASSERT_TRUE(edit(templateFile(folder), c.from, c.to));
        CPrmCtrl map;
        CRemoteCtrlMng::attach(map);
        ASSERT_TRUE(map.CreatePrmCtrl(0));
        const QStringList shown = messages.messages();
        // Guards shown.last() below against an empty list.
        ASSERT_FALSE(shown.isEmpty());
        // The box shows the path with the platform's separators, so the expected path is converted
        // the same way.
        const QString where = QDir::toNativeSeparators(c.inTemplate ? templateFile(folder) : dataDir(folder));
        // For two broken sections the last box is the caption, a blank line, the template's path,
        // a newline, and then the two reasons separated by one newline.
        EXPECT_EQ(shown.last(), kMakeListFailed + QStringLiteral("\n\n") + where + QLatin1Char('\n')
                                    + c.reasons.join(QLatin1Char('\n')));
    }
}

// A surface whose template failed takes no panel input at all, not even the
// editor's mode key, and sends nothing: half-read tables must not drive the
// panel or the multi.
TEST(RemoteTemplate, AFailedTemplateLeavesTheSurfaceOff)
{
    SurfaceMessages messages;
    ManualTimer timer;
    DataFolder folder;
    ASSERT_TRUE(folder.ok());
    // Everything but the window tree reads.
    ASSERT_TRUE(edit(templateFile(folder), "[MixerPart]\r\nSize=2\r\n0=MixPan", "[MixerPart]\r\nSize=2\r\n0=Nowhere"));
    CPrmCtrl map;
    CRemoteCtrlMng::attach(map);
    ASSERT_TRUE(map.CreatePrmCtrl(0));
    RecordingPort panel;
    RecordingPort instrument;
    // Both ports record, so a single byte sent to the instrument or to the panel fails the test.
    map.SetMIDI(&instrument, 0);
    map.SetMIDI(&panel, 1);
    CRemoteCtrlMng *surface = CRemoteCtrlMng::of(&map);
    // Note-on (0x90), pitch-bend (0xE0) and control-change (0xB0) messages, as the panel would
    // send them.
    const unsigned char messagesIn[][3] = {
        {0x90, 0x18 + 41, 0x7F}, // the editor's mode key
        {0xE0, 0x70, 0x7F},      // part 1's fader to the top
        {0xB0, 0x10, 0x01},      // encoder 1 up
        {0x90, 0x18 + 26, 0x7F}, // page kind
    };
    for (const auto &m : messagesIn) {
        // Seeded with a non-null value, so the EXPECT below shows that SetReceiveMsg wrote nullptr
        // rather than leaving the pointer untouched.
        unsigned char *changed = reinterpret_cast<unsigned char *>(1);
        surface->SetReceiveMsg(m[0], m[1], m[2], true, &changed);
        EXPECT_EQ(changed, nullptr);
    }
    // A refresh pass must send nothing either, checked after all the input.
    surface->Refresh(15);
    EXPECT_FALSE(surface->isActive());
    EXPECT_TRUE(panel.messages().isEmpty());
    EXPECT_TRUE(instrument.messages().isEmpty());
    // The failure boxes are read here but not compared; the tests above cover their content.
    messages.messages();
}
