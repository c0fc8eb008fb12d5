// Private helpers of the transport library. The library carries its own copy of
// the identifier conversions so it does not depend on another library's.
#pragma once

#include "interfaces/KGuid.h"

#include <QString>
#include <QUuid>

namespace KelvaTransport {
namespace Internal {

// The identifier's 16 bytes in textual order; a null QUuid gives 16 zeros.
inline K_GUID QUuid2Guid(const QUuid &id)
{
    return K_GUID(id.data1, id.data2, id.data3,
                  id.data4[0], id.data4[1], id.data4[2], id.data4[3],
                  id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
}

inline QUuid Guid2QUuid(const K_GUID &id)
{
    const uint8_t *b = id.bytes;
    return QUuid(uint(b[0]) << 24 | uint(b[1]) << 16 | uint(b[2]) << 8 | uint(b[3]),
                 ushort(b[4] << 8 | b[5]), ushort(b[6] << 8 | b[7]),
                 b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

// A new malloc'd zero-terminated UTF-16 copy of text, freed by the receiver
// with free(); null only when the memory cannot be had.
char16_t *newOLEString(const QString &text);

} // namespace Internal
} // namespace KelvaTransport
