// The settings store and its entry names.
#include "service/SettingsKeys.h"

#include <gtest/gtest.h>


// Joins every key with '|' so that one comparison checks each key's stored text and their order;
// the Product key's text differs from its name.
TEST(SettingsKeys, TextsAreTheStoredOnes)
{
    const QStringList keys = {SettingsKey::Product,  SettingsKey::ConsoleID, SettingsKey::DumpTransmitInterval,
                              SettingsKey::VerticalDials, SettingsKey::InPort, SettingsKey::InGuid,
                              SettingsKey::OutPort, SettingsKey::OutGuid, SettingsKey::InRPort,
                              SettingsKey::InRGuid, SettingsKey::OutRPort, SettingsKey::OutRGuid,
                              SettingsKey::MidiCh, SettingsKey::VoiceSeachMode};
    EXPECT_EQ(keys.join(QLatin1Char('|')),
              QStringLiteral("KELVA|ConsoleID|DumpTransmitInterval|VerticalDials|InPort|InGuid|OutPort|"
                             "OutGuid|InRPort|InRGuid|OutRPort|OutRGuid|MidiCh|VoiceSeachMode"));
    EXPECT_EQ(SettingsKey::productName(), QStringLiteral("KELVA Zantor Editor"));
}

// Writes through one settings object, then reads through a new one after the first is gone, so the
// values must come back from the store itself.
TEST(SettingsKeys, StoreIsTheUsersAndKeepsValues)
{
    {
        CEditorSettings settings;
        EXPECT_EQ(settings.scope(), QSettings::UserScope);
        EXPECT_EQ(settings.organizationName(), QStringLiteral("kelva-editor.org"));
        EXPECT_EQ(settings.applicationName(), QStringLiteral("KELVA Zantor Editor"));
        // Removing ConsoleID makes its read below return the given default, whatever an earlier
        // run stored.
        settings.remove(SettingsKey::ConsoleID);
        settings.setValue(SettingsKey::DumpTransmitInterval, 30);
        // sync writes to the store at once, so status reports a failed write here.
        settings.sync();
        EXPECT_EQ(settings.status(), QSettings::NoError);
    }
    CEditorSettings again;
    EXPECT_EQ(again.value(SettingsKey::DumpTransmitInterval, 0).toInt(), 30);
    EXPECT_EQ(again.value(SettingsKey::ConsoleID, 0).toInt(), 0);
    EXPECT_EQ(again.value(SettingsKey::VoiceSeachMode, 1).toInt(), 1);
    // Removes the written value so the next run starts without it.
    again.remove(SettingsKey::DumpTransmitInterval);
}
