// A port accessor over the platform's port lists that gives each port a
// persistent identity: a port keeps its identity as long as its number and its
// identifier stay the same, across runs, through the user settings.
#pragma once

#include "interfaces/IMIDIPortAccessor.h"
#include "transport/transport_global.h"

#include <QString>

class KELVA_TRANSPORT_EXPORT UniIMIDIPortAccessor : public IMIDIPortAccessor
{
public:
    // The user settings are opened as QSettings(UserScope, organisation,
    // application); the editor's own are "kelva-editor.org", "KELVA Zantor Editor".
    UniIMIDIPortAccessor(const QString &organisation, const QString &application);

    // Builds both maps from the platform's ports, reusing stored identities.
    void init();

    // Stores the identities not yet in the user settings, then deletes the accessor.
    void Release() override;
    QUuid portIdentity(const QString &name, bool output) const override;
    QString portName(const QUuid &identity) const override;
    int numberOfPlugs(bool output) const override;
    TSystemMIDIMap *plugs(bool output) const override;

    virtual ~UniIMIDIPortAccessor();

    // Supplied by a platform back end: the port identifier (name followed by
    // "<[Inp]>" or "<[Out]>") of the 0-based platform port index, and the
    // platform's port count of a direction.
    virtual QString identifierForIndex(int index, bool output) const = 0;
    virtual int getNumberOfPlugs(bool output) const = 0;

    // Stored identities kept per direction; the oldest go first beyond it.
    static constexpr int MaxStoredPorts = 1024;

private:
    void buildMap(bool output);
    void storeNewIdentities(bool output);

    mutable TSystemMIDIMap m_inputs;
    mutable TSystemMIDIMap m_outputs;
    QString m_organisation;
    QString m_application;
};
