// Why the bulk engine gave up on a received dump. The value travels as the
// int of the "bulkRcvErrorOccurred(int)" signal from the engine through the
// session object to the transfer dialogs, so the numbers are fixed.
#pragma once

#include <QCoreApplication>
#include <QString>

enum class BulkRcvFault : int {
    None = 0,
    Checksum = 1,     // a checksum that does not add up, or no F7 at the end
    ByteCount = 2,    // a byte count or data length other than its block's
    DataSetCount = 3, // a footer after another number of data dumps than its set holds
};

// What a window or the host reads of a fault (translated); empty for None or
// an unknown value.
inline QString bulkRcvFaultText(int code)
{
    switch (BulkRcvFault(code)) {
    case BulkRcvFault::Checksum:
        return QCoreApplication::translate("@default", "Bulk Data Checksum Error!");
    case BulkRcvFault::ByteCount:
        return QCoreApplication::translate("@default", "Bulk Data Byte Count Error!");
    case BulkRcvFault::DataSetCount:
        return QCoreApplication::translate("@default", "Bulk Data Number Error!");
    case BulkRcvFault::None:
        break;
    }
    return QString();
}
