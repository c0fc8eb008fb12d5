// Names of the user's settings entries and of the store that holds them.
//
// The store keeps a few choices beside the preferences of the editor's
// document; where an entry has a paired preference, the preference comes
// first and the entry is the fallback, written together with it. Shared by the
// core library and the add-ons: every user opens its own CEditorSettings for
// one operation, so the texts here must never change.
#pragma once

#include <QSettings>
#include <QString>

namespace SettingsKey {

// Product token: the store's product name is this text followed by " Zantor Editor".
inline const QString Product = QStringLiteral("KELVA");
// Device number 0 to 15 (preference 0).
inline const QString ConsoleID = QStringLiteral("ConsoleID");
// Pause in ms between bulk messages (preference 516).
inline const QString DumpTransmitInterval = QStringLiteral("DumpTransmitInterval");
// Knob mouse mode: 0 rotate, 1 up/down or left/right.
inline const QString VerticalDials = QStringLiteral("VerticalDials");
// MIDI input port name (preference 11).
inline const QString InPort = QStringLiteral("InPort");
// MIDI input port identity, a QUuid text (preference 8).
inline const QString InGuid = QStringLiteral("InGuid");
// MIDI output port name (preference 12).
inline const QString OutPort = QStringLiteral("OutPort");
// MIDI output port identity (preference 9).
inline const QString OutGuid = QStringLiteral("OutGuid");
// Remote-surface input port name (preference 514).
inline const QString InRPort = QStringLiteral("InRPort");
// Remote-surface input port identity (preference 512).
inline const QString InRGuid = QStringLiteral("InRGuid");
// Remote-surface output port name (preference 515).
inline const QString OutRPort = QStringLiteral("OutRPort");
// Remote-surface output port identity (preference 513).
inline const QString OutRGuid = QStringLiteral("OutRGuid");
// MIDI channel choice (preference 519).
inline const QString MidiCh = QStringLiteral("MidiCh");
// Voice list mode: 0 by bank, 1 by category (the default). The spelling is
// the stored key's and must stay.
inline const QString VoiceSeachMode = QStringLiteral("VoiceSeachMode");

// The organisation every deliverable opens the store under.
inline const QString OrganisationDomain = QStringLiteral("kelva-editor.org");

// "KELVA Zantor Editor": the token, then exactly one blank.
inline QString productName()
{
    return Product + QStringLiteral(" Zantor Editor");
}

} // namespace SettingsKey

// The settings store, in user scope: the system scope is not writable by users
// on this platform.
class CEditorSettings : public QSettings
{
public:
    CEditorSettings()
        : QSettings(QSettings::NativeFormat, QSettings::UserScope, SettingsKey::OrganisationDomain,
                    SettingsKey::productName())
    {
    }
};
