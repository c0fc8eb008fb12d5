// The editor's preferences: QVariant values under integer keys. The component
// owns the one object; the memory service and the setup dialog hold it without
// owning it.
//
// The vtable layout is part of the contract: eight operations in the order
// below, then the virtual destructor. No reference counting.
//
// Threads: no lock of its own. Callers are the memory service (under its memory
// lock) and dialogs on the GUI thread; they must not run at the same time.
#pragma once

#include "KResult.h"

#include <QUuid>
#include <QVariant>

class QDataStream;
class IMPClientInfo;

class IPrefsQuery_KELVA
{
public:
    // The value stored under key, else the key's default, else an invalid
    // QVariant; returned by value. Never fails.
    virtual QVariant getProperty(int key) const = 0;

    // The chosen main output (true) or input (false) port identity, read from
    // the preferences; the null QUuid when none was chosen. Never fails.
    virtual QUuid getGUID(bool output) const = 0;

    // Stores value under key, replacing an earlier one; Ok.
    virtual KRESULT setProperty(int key, const QVariant &value) = 0;

    // *out receives the host client's IMPClientInfo, AddRef'd for the caller;
    // Fail for a null out or before the component is connected to a host.
    virtual KRESULT getClientInfo(IMPClientInfo **out) = 0;

    // Writes the stored values (not the defaults) to the stream; Ok.
    virtual KRESULT writeToStream(QDataStream &stream) = 0;

    // Replaces the stored values with those read from the stream; Ok.
    virtual KRESULT readFromStream(QDataStream &stream) = 0;

    // GUI thread. Writes the open editor windows' state block; Fail when there
    // is no user-interface server.
    virtual KRESULT writeUIPrefsToStream(QDataStream &stream) = 0;

    // GUI thread. Reads that block back; Fail when there is no user-interface server.
    virtual KRESULT readUIPrefsFromStream(QDataStream &stream) = 0;

    // The component deletes its preferences at teardown, on the GUI thread.
    virtual ~IPrefsQuery_KELVA() {}
};
