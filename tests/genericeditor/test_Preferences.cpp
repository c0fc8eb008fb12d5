// The editor preferences: defaults, values, the stream round trip and the
// host's client information.
#include "ComponentFixture.h"

#include "genericeditor/EditorIPrefsQuery_KELVA.h"

#include <QBuffer>
#include <QDataStream>

using namespace ComponentFixture;

namespace {

TEST(Preferences, DefaultsWithoutValues)
{
    // With a null owner the preferences stand alone, with no component or host behind them.
    EditorIPrefsQuery_KELVA prefs(nullptr);
    // Each case is a key and the default it must read; the type check below catches a default that
    // compares equal but is held as another type.
    const struct
    {
        int key;
        QVariant expected;
    } cases[] = {
        {0, QVariant(0)}, {1, QVariant(1)}, {2, QVariant(1)}, {3, QVariant(1)}, {4, QVariant(1)}, {10, QVariant(1)},
        {8, QVariant(QStringLiteral("{00000000-0000-0000-0000-000000000000}"))},
        {9, QVariant(QStringLiteral("{00000000-0000-0000-0000-000000000000}"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(prefs.getProperty(c.key), c.expected);
        EXPECT_EQ(prefs.getProperty(c.key).typeId(), c.expected.typeId());
        // A default is never reported as a set value, even though getProperty returns it.
        EXPECT_FALSE(prefs.propertyValueAvailable(c.key, nullptr));
    }
    // Keys with no default read as an invalid QVariant; 516 can still be set and streamed, as the
    // round trip below shows.
    for (int key : {5, 516, 518, -1})
        EXPECT_FALSE(prefs.getProperty(key).isValid()) << key;
    // Both GUIDs start null, coming from their defaults alone.
    EXPECT_TRUE(prefs.getGUID(true).isNull());
    EXPECT_TRUE(prefs.getGUID(false).isNull());

    // A fresh random UUID, so the check cannot pass by matching a default.
    const QUuid port = QUuid::createUuid();
    // Key 9 is stored as text and getGUID(true) parses it back into a QUuid; getGUID(false) stays
    // null, so setting one key leaves the other.
    EXPECT_EQ(prefs.setProperty(9, QVariant(port.toString())), KResult::Ok);
    EXPECT_EQ(prefs.getGUID(true), port);
    EXPECT_TRUE(prefs.getGUID(false).isNull());
    EXPECT_EQ(prefs.getDefault(9), QVariant(QUuid().toString())) << "a value does not change the default";
}

TEST(Preferences, StreamRoundTripCarriesValuesNotDefaults)
{
    EditorIPrefsQuery_KELVA written(nullptr);
    // Key 516 has no default and key 11 holds non-ASCII text, so both integers and Unicode text
    // must pass through the stream.
    written.setProperty(0, QVariant(5));
    written.setProperty(516, QVariant(120));
    written.setProperty(11, QVariant(QStringLiteral("Port \u00e9")));
    QByteArray bytes;
    {
        // The scope ends the writing stream before its bytes are read.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        EXPECT_EQ(written.writeToStream(out), KResult::Ok);
    }
    EditorIPrefsQuery_KELVA read(nullptr);
    // A value set before the read, which the read must drop rather than merge with.
    read.setProperty(3, QVariant(0));
    QDataStream in(bytes);
    EXPECT_EQ(read.readFromStream(in), KResult::Ok);
    EXPECT_EQ(read.getProperty(0), QVariant(5));
    EXPECT_EQ(read.getProperty(516), QVariant(120));
    EXPECT_EQ(read.getProperty(11), QVariant(QStringLiteral("Port \u00e9")));
    EXPECT_EQ(read.getProperty(3), QVariant(1)) << "the stream replaces every value; key 3 is back to its default";
    EXPECT_FALSE(read.propertyValueAvailable(1, nullptr)) << "defaults never travel";

    // Only key 0 in the stream: key 1 reads its default again.
    EditorIPrefsQuery_KELVA one(nullptr);
    one.setProperty(0, QVariant(2));
    QByteArray small;
    {
        QDataStream out(&small, QIODevice::WriteOnly);
        one.writeToStream(out);
    }
    QDataStream in2(small);
    // Read again into the same object, which still holds the first stream's values.
    EXPECT_EQ(read.readFromStream(in2), KResult::Ok);
    EXPECT_EQ(read.getProperty(1), QVariant(1));
    EXPECT_EQ(read.getProperty(0), QVariant(2));
}

TEST(Preferences, AStreamThatBreaksOffChangesNothing)
{
    EditorIPrefsQuery_KELVA written(nullptr);
    // Twenty set values give a stream whose first half holds only part of them.
    for (int key = 0; key < 20; ++key)
        written.setProperty(key, QVariant(key * 3));
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        written.writeToStream(out);
    }
    EditorIPrefsQuery_KELVA read(nullptr);
    read.setProperty(0, QVariant(42));
    // Only the first half of the bytes, so reading runs out partway through.
    QDataStream in(bytes.left(bytes.size() / 2));
    EXPECT_EQ(read.readFromStream(in), KResult::Fail);
    // The value set before the read survives, so nothing from the partial stream was applied.
    EXPECT_EQ(read.getProperty(0), QVariant(42));
    // Key 5 was written as 15 but must not reach the reader.
    EXPECT_FALSE(read.propertyValueAvailable(5, nullptr));
}

// Counts and lengths are held against the bytes left before anything is
// allocated from them: a claim the stream cannot hold is refused whole.
TEST(Preferences, AStreamThatClaimsMoreThanItHoldsChangesNothing)
{
    // Each case is a hand-built stream named by the claim it makes; the reader must refuse it with
    // Fail.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        // Key 0 an integer, key 1 a list of texts of a billion.
        {"a list of texts of a billion", QByteArray::fromHex("00000002 00000000 00000010 00000005 00000001 00000004 40C00000")},
        {"a list of a billion values", QByteArray::fromHex("00000001 00000001 00000002 40000000 00000010 00000001")},
        {"a map of a billion entries", QByteArray::fromHex("40000000 00000001 00000010 00000005")},
        {"a text of almost 2 GiB", QByteArray::fromHex("00000001 00000001 00000003 7FFFFFFE 0041")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EditorIPrefsQuery_KELVA read(nullptr);
        read.setProperty(0, QVariant(42));
        QDataStream in(c.bytes);
        // The bytes are laid out for this stream version, so the reader must use it to parse them
        // as built.
        in.setVersion(QDataStream::Qt_3_3);
        EXPECT_EQ(read.readFromStream(in), KResult::Fail);
        // Refusal leaves the earlier value in place and key 1 still unset.
        EXPECT_EQ(read.getProperty(0), QVariant(42));
        EXPECT_FALSE(read.propertyValueAvailable(1, nullptr));
    }
}

class PreferencesOfAComponent : public ComponentFixture::Test
{
};

TEST_F(PreferencesOfAComponent, ClientInfoComesFromTheConnectedHost)
{
    // The component's own preferences, which have an owner to ask the host through, unlike the
    // detached ones below.
    IPrefsQuery_KELVA *prefs = comp->prefs();
    IMPClientInfo *info = nullptr;
    // A null out pointer is refused before anything else is checked.
    EXPECT_EQ(prefs->getClientInfo(nullptr), KResult::Fail);
    EXPECT_EQ(prefs->getClientInfo(&info), KResult::Fail) << "not connected";
    ASSERT_EQ(connect(), KResult::Ok);
    // After connecting, the object handed out is the host's own, with a reference added: the
    // host's and the caller's make two.
    ASSERT_EQ(prefs->getClientInfo(&info), KResult::Ok);
    EXPECT_EQ(info, static_cast<IMPClientInfo *>(&client.info));
    EXPECT_EQ(client.info.refs(), 2);
    // Gives back the reference getClientInfo added.
    info->Release();
    // When the fake host no longer offers the interface, getClientInfo returns NoInterface and
    // clears the out pointer.
    client.offerClientInfo = false;
    EXPECT_EQ(prefs->getClientInfo(&info), KResult::NoInterface);
    EXPECT_EQ(info, nullptr);
    // The window state goes through the user-interface server: with no
    // window open it is the terminator alone, four invalid values.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Both ends use the same stream version, so the four values read back as written.
    out.setVersion(QDataStream::Qt_3_3);
    EXPECT_EQ(prefs->writeUIPrefsToStream(out), KResult::Ok);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_3_3);
    // Each of the four reads must give an invalid QVariant, and then the stream must be at its
    // end, with nothing written after them.
    for (int i = 0; i < 4; ++i) {
        QVariant value;
        in >> value;
        EXPECT_FALSE(value.isValid());
    }
    EXPECT_TRUE(in.atEnd());
}

TEST(PreferencesDetached, ClientInfoWithoutOwnerFails)
{
    EditorIPrefsQuery_KELVA prefs(nullptr);
    IMPClientInfo *info = nullptr;
    // With no owning component there is no host to ask, so the call fails even with a valid out
    // pointer.
    EXPECT_EQ(prefs.getClientInfo(&info), KResult::Fail);
}

} // namespace
