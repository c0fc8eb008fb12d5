// How a bulk transfer (a request and its receive, or a send) ended. The value
// travels as the int of the "bulkTransferEnded(int)" signal from the engine
// through the session object to the transfer dialogs, so the numbers are
// fixed.
#pragma once

#include <QCoreApplication>
#include <QString>

enum class BulkTransferEnd : int {
    Completed = 0,  // told just before the report of 100 %
    Stopped = 1,    // a stop, from wherever it came (a dialog, the service, a recall)
    Superseded = 2, // another party started a transfer on the same memory map
    PortLost = 3,   // the port refused one of its messages (lost, none chosen); nothing followed it
    PortChanged = 4, // another port was chosen for the instrument: every transfer ends, at whatever stage
};

// What a window or the host reads of a transfer that ended short of its end
// (translated); empty for a complete one or an unknown value.
inline QString bulkTransferEndText(int how)
{
    switch (BulkTransferEnd(how)) {
    case BulkTransferEnd::Stopped:
        return QCoreApplication::translate("@default", "Bulk Data Transfer Stopped!");
    case BulkTransferEnd::Superseded:
        return QCoreApplication::translate("@default", "Stopped by Another Transfer!");
    case BulkTransferEnd::PortLost:
        return QCoreApplication::translate("@default", "Could Not Send to the MIDI Port!");
    case BulkTransferEnd::PortChanged:
        return QCoreApplication::translate("@default", "Stopped by a Change of the MIDI Port!");
    case BulkTransferEnd::Completed:
        break;
    }
    return QString();
}
