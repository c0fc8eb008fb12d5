/*
 * Checks how UniIMIDIPortAccessor gives each platform port a stable QUuid across sessions. It
 * keeps a list of port texts and a list of identities, paired in order, in user-scope QSettings,
 * separately for inputs and outputs. FakeBackEnd supplies fixed port names. The accessor forms
 * each port's text from its 1-based number, a ';', and the back end's identifier, and maps an
 * identity to that text. A session builds the accessor, calls init(), runs the checks on its maps,
 * then calls Release(); by then the lists are stored. SetUp points the settings at a fresh
 * temporary folder, so tests never share stored lists.
 */
#include "transport/UniIMIDIPortAccessor.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

namespace {

const QString kOrg = QStringLiteral("kelva-editor.org");
const QString kApp = QStringLiteral("KELVA Zantor Editor");
const QString kInNames = QStringLiteral("/preferences/SystemPorts/Input/portNames");
const QString kInIds = QStringLiteral("/preferences/SystemPorts/Input/portIds");
const QString kOutNames = QStringLiteral("/preferences/SystemPorts/Output/portNames");
const QString kOutIds = QStringLiteral("/preferences/SystemPorts/Output/portIds");

// A platform back end with fixed port lists; identifiers as the back end forms them.
class FakeBackEnd : public UniIMIDIPortAccessor
{
public:
    FakeBackEnd(QStringList in, QStringList out)
        : UniIMIDIPortAccessor(kOrg, kApp), m_in(std::move(in)), m_out(std::move(out))
    {
    }
    QString identifierForIndex(int index, bool output) const override
    {
        // The suffix marks the direction. The same name used as an input and as an output
        // therefore gives two different texts.
        return (output ? m_out : m_in).at(index) + (output ? QStringLiteral("<[Out]>") : QStringLiteral("<[Inp]>"));
    }
    int getNumberOfPlugs(bool output) const override { return int((output ? m_out : m_in).size()); }

private:
    QStringList m_in;
    QStringList m_out;
};

// Every test writes its settings into a folder of its own.
class PortAccessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Redirects native-format user settings into this test's folder. This must happen before
        // the test opens any QSettings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    }

    // Builds an accessor over the ports, hands its maps to check, releases it.
    static void session(const QStringList &in, const QStringList &out,
                        const std::function<void(const UniIMIDIPortAccessor &)> &check)
    {
        auto *a = new FakeBackEnd(in, out);
        // init() comes before check, so check sees the maps as init() left them.
        a->init();
        check(*a);
        a->Release();
    }

    // Searches the map's values linearly for an exact match and returns that key. When no text
    // matches, it returns a null QUuid.
    static QUuid identityOf(const UniIMIDIPortAccessor &a, const QString &text, bool output)
    {
        const TSystemMIDIMap &map = *a.plugs(output);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (it.value() == text)
                return it.key();
        return QUuid();
    }

    static void store(const QString &key, const QStringList &list)
    {
        QSettings(QSettings::UserScope, kOrg, kApp).setValue(key, list);
    }

    static QStringList stored(const QString &key)
    {
        return QSettings(QSettings::UserScope, kOrg, kApp).value(key).toStringList();
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(PortAccessorTest, IdentitiesPersistWhileNumberAndIdentifierStay)
{
    QUuid a1, b2;
    session({"A", "B"}, {}, [&](const UniIMIDIPortAccessor &a) {
        EXPECT_EQ(a.numberOfPlugs(false), 2);
        a1 = identityOf(a, "1;A<[Inp]>", false);
        b2 = identityOf(a, "2;B<[Inp]>", false);
    });
    ASSERT_FALSE(a1.isNull());
    ASSERT_FALSE(b2.isNull());
    EXPECT_NE(a1, b2);

    // Same ports at the same numbers, so the stored identities come back unchanged.
    session({"A", "B"}, {}, [&](const UniIMIDIPortAccessor &a) {
        EXPECT_EQ(identityOf(a, "1;A<[Inp]>", false), a1);
        EXPECT_EQ(identityOf(a, "2;B<[Inp]>", false), b2);
    });
    // B alone, now number 1: a port that moved gets a new identity.
    session({"B"}, {}, [&](const UniIMIDIPortAccessor &a) {
        const QUuid b1 = identityOf(a, "1;B<[Inp]>", false);
        EXPECT_FALSE(b1.isNull());
        EXPECT_NE(b1, b2);
        EXPECT_NE(b1, a1);
    });
    // Stored lists only grow: A and B are still known under their identities.
    session({"A", "B"}, {}, [&](const UniIMIDIPortAccessor &a) {
        EXPECT_EQ(identityOf(a, "1;A<[Inp]>", false), a1);
        EXPECT_EQ(identityOf(a, "2;B<[Inp]>", false), b2);
    });
    // Three entries: A and B from the first session, plus the text of B at number 1 appended last.
    // The whole text, number included, is what keys a stored identity.
    const QStringList names = stored(kInNames);
    ASSERT_EQ(names.size(), 3);
    EXPECT_TRUE(names.contains("1;A<[Inp]>") && names.contains("2;B<[Inp]>"));
    EXPECT_EQ(names.last(), QStringLiteral("1;B<[Inp]>"));
}

TEST_F(PortAccessorTest, ReleaseOnEmptyStoreWritesBothDirections)
{
    QUuid in, out;
    session({"Keys"}, {"Synth"}, [&](const UniIMIDIPortAccessor &a) {
        in = identityOf(a, "1;Keys<[Inp]>", false);
        out = identityOf(a, "1;Synth<[Out]>", true);
    });
    // Each direction has its own name list and id list, in matching order. Ids are stored in
    // QUuid's text form.
    EXPECT_EQ(stored(kInNames), QStringList{"1;Keys<[Inp]>"});
    EXPECT_EQ(stored(kInIds), QStringList{in.toString()});
    EXPECT_EQ(stored(kOutNames), QStringList{"1;Synth<[Out]>"});
    EXPECT_EQ(stored(kOutIds), QStringList{out.toString()});
}

TEST_F(PortAccessorTest, MalformedOrUnpairedStoredEntriesAreSkipped)
{
    const QUuid good = QUuid::createUuid();
    const QUuid shared = QUuid::createUuid();
    struct Case
    {
        const char *what;
        QStringList names;
        QStringList ids;
        bool keepsA;  // port "1;A" keeps the identity good
    };
    // An id that is not a valid, non-null QUuid is ignored, and the port gets a fresh identity. A
    // later valid pair for the same text still applies. Unequal lists are paired only up to the
    // shorter one. With more names, '2;B' takes shared and '1;A' has no id. With more ids, the
    // extra id is unused.
    const Case cases[] = {
        {"malformed id", {"1;A<[Inp]>"}, {"not an identity"}, false},
        {"null id", {"1;A<[Inp]>"}, {QUuid().toString()}, false},
        {"malformed first, valid later", {"1;A<[Inp]>", "1;A<[Inp]>"}, {"garbage", good.toString()}, true},
        {"names longer than ids", {"2;B<[Inp]>", "1;A<[Inp]>"}, {shared.toString()}, false},
        {"ids longer than names", {"1;A<[Inp]>"}, {good.toString(), shared.toString()}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an empty store of its own. Settings are therefore redirected again here,
        // replacing SetUp's folder for the rest of this test.
        QTemporaryDir dir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        store(kInNames, c.names);
        store(kInIds, c.ids);

        QUuid first;
        session({"A", "B"}, {}, [&](const UniIMIDIPortAccessor &a) {
            first = identityOf(a, "1;A<[Inp]>", false);
            EXPECT_FALSE(first.isNull());
            EXPECT_EQ(first == good, c.keepsA);
            EXPECT_EQ(a.numberOfPlugs(false), 2);
        });
        // Written back paired, so every port is stable from now on.
        const QStringList names = stored(kInNames);
        const QStringList ids = stored(kInIds);
        EXPECT_EQ(names.size(), ids.size());
        // The second session must find the identity that the first session wrote for '1;A'.
        session({"A", "B"}, {}, [&](const UniIMIDIPortAccessor &a) {
            EXPECT_EQ(identityOf(a, "1;A<[Inp]>", false), first);
        });
        EXPECT_EQ(stored(kInNames), names);  // nothing new to store the second time
    }
}

TEST_F(PortAccessorTest, OneStoredIdentityNeverNamesTwoPorts)
{
    const QUuid id = QUuid::createUuid();
    // Both texts claim the same id. The first pair wins and B gets a fresh identity, so one key
    // never stands for two ports.
    store(kInNames, {"1;A<[Inp]>", "2;B<[Inp]>"});
    store(kInIds, {id.toString(), id.toString()});
    session({"A", "B"}, {}, [&](const UniIMIDIPortAccessor &a) {
        EXPECT_EQ(a.numberOfPlugs(false), 2);
        EXPECT_EQ(identityOf(a, "1;A<[Inp]>", false), id);
        EXPECT_NE(identityOf(a, "2;B<[Inp]>", false), id);
    });
}

TEST_F(PortAccessorTest, StoredListsAreBounded)
{
    QStringList names, ids;
    // Ten more pairs than the bound are stored. With New's pair added, eleven of the oldest must
    // go to get back to MaxStoredPorts.
    for (int i = 0; i < UniIMIDIPortAccessor::MaxStoredPorts + 10; ++i) {
        names << QStringLiteral("%1;Old%1<[Inp]>").arg(i + 1);
        ids << QUuid::createUuid().toString();
    }
    store(kInNames, names);
    store(kInIds, ids);
    session({"New"}, {}, [](const UniIMIDIPortAccessor &) {});
    const QStringList after = stored(kInNames);
    ASSERT_EQ(after.size(), UniIMIDIPortAccessor::MaxStoredPorts);
    EXPECT_EQ(stored(kInIds).size(), UniIMIDIPortAccessor::MaxStoredPorts);
    EXPECT_EQ(after.last(), QStringLiteral("1;New<[Inp]>"));  // the oldest went first
}

TEST_F(PortAccessorTest, LookupsByNameAndIdentity)
{
    session({"Keys", "Pads;2"}, {"Synth"}, [](const UniIMIDIPortAccessor &a) {
        const QUuid keys = identityOf(a, "1;Keys<[Inp]>", false);
        const QUuid synth = identityOf(a, "1;Synth<[Out]>", true);
        struct Case { QString name; bool output; QUuid expected; };
        // Lookups by name compare against each text with the number and its ';' removed, only up
        // to the first ';'. That is why 'Pads;2<[Inp]>' finds port 2.
        const Case cases[] = {
            {"Keys<[Inp]>", false, keys},
            {"Synth<[Out]>", false, synth},  // the direction is not used: outputs are searched too
            {"Synth<[Out]>", true, synth},
            {"Pads;2<[Inp]>", false, identityOf(a, "2;Pads;2<[Inp]>", false)},
            {"Keys", false, QUuid()},  // exact text only
            {"", true, QUuid()},
        };
        for (const Case &c : cases)
            EXPECT_EQ(a.portIdentity(c.name, c.output), c.expected) << c.name.toStdString();

        EXPECT_EQ(a.portName(keys), QStringLiteral("1;Keys<[Inp]>"));
        EXPECT_EQ(a.portName(synth), QStringLiteral("1;Synth<[Out]>"));
        // An unknown identity gives this fixed placeholder text.
        EXPECT_EQ(a.portName(QUuid::createUuid()), QStringLiteral("<unknown port name>"));
        EXPECT_EQ(a.numberOfPlugs(true), 1);
        EXPECT_EQ(a.plugs(true)->size(), 1);
    });
}
