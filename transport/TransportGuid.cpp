#include "transport/TransportGuid.h"

#include "transport/PortIdentity_p.h"

#include <QByteArray>
#include <QUuid>

#include <cstdlib>
#include <cstring>

KRESULT CoCreateGuid(K_GUID *id)
{
    if (!id)
        return KResult::NotImplemented;
    // RFC 4122 bytes are the identifier in textual order, which is K_GUID's layout.
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    *id = K_GUID::fromBytes(bytes.constData());
    return KResult::Ok;
}

namespace KelvaTransport {
namespace Internal {

char16_t *newOLEString(const QString &text)
{
    const size_t units = size_t(text.size());
    auto *out = static_cast<char16_t *>(std::malloc((units + 1) * sizeof(char16_t)));
    if (!out)
        return nullptr;
    if (units)
        std::memcpy(out, text.utf16(), units * sizeof(char16_t));
    out[units] = 0;
    return out;
}

} // namespace Internal
} // namespace KelvaTransport
