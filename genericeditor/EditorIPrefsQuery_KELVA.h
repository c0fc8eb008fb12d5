// The editor's preferences: QVariant values under integer keys, with a few
// defaults. One object per component; the component owns it and hands it to
// the service with every proxy. The service saves and loads the values as
// the first block of the editor state it keeps in the host's project.
//
// No lock of its own: the service uses it under its memory lock, dialogs on
// the GUI thread.
#pragma once

#include "interfaces/IPrefsQuery_KELVA.h"

#include <QMap>
#include <QVariant>

class CompIMPInitialise_KELVA;

class EditorIPrefsQuery_KELVA : public IPrefsQuery_KELVA
{
public:
    // owner: the component (not counted); may be null for a detached set.
    explicit EditorIPrefsQuery_KELVA(CompIMPInitialise_KELVA *owner);
    ~EditorIPrefsQuery_KELVA() override;

    QVariant getProperty(int key) const override;
    QUuid getGUID(bool output) const override;
    KRESULT setProperty(int key, const QVariant &value) override;
    // Fail for a null out, without owner or before the owner is connected;
    // else the host client's answer for IMPClientInfo.
    KRESULT getClientInfo(IMPClientInfo **out) override;
    KRESULT writeToStream(QDataStream &stream) override;
    // Replaces the values by the map read; a stream that breaks off, claims
    // more than it holds or holds a kind of value the editor never writes
    // leaves the values as they were and answers Fail.
    KRESULT readFromStream(QDataStream &stream) override;
    KRESULT writeUIPrefsToStream(QDataStream &stream) override;
    KRESULT readUIPrefsFromStream(QDataStream &stream) override;

    void setDefaults();
    void setDefault(int key, const QVariant &value);
    QVariant getDefault(int key) const;
    bool propertyValueAvailable(int key, QVariant *out) const;

private:
    QMap<int, QVariant> m_values;
    QMap<int, QVariant> m_defaults;
    CompIMPInitialise_KELVA *m_owner;
};
