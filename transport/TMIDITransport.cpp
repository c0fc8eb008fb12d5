#include "transport/TMIDITransport.h"

#include "transport/PortIdentity_p.h"

#include <QList>
#include <QPair>

#include <algorithm>
#include <cstdlib>

using KelvaTransport::Internal::QUuid2Guid;
using KelvaTransport::Internal::newOLEString;

void TMIDITransport::MIDIPorts(IMIDIPortAccessor *accessor, bool output, tagMPPORTDATA *portData)
{
    if (!portData || portData->entries || !accessor)
        return;

    const TSystemMIDIMap *map = accessor->plugs(output);
    // The count is bounded by the entries actually present, so an accessor whose
    // count and map disagree can neither overrun the block nor leave entries unset.
    const int count = map ? std::max(0, std::min(accessor->numberOfPlugs(output), int(map->size()))) : 0;
    portData->count = 0;
    portData->reserved = 0;
    if (count == 0)
        return;

    // Order by "<value><;><identity text>": by value first, identity breaking ties.
    QList<QPair<QString, QUuid>> sorted;
    sorted.reserve(map->size());
    for (auto it = map->cbegin(); it != map->cend(); ++it)
        sorted.append(qMakePair(it.value() + QLatin1String("<;>") + it.key().toString(), it.key()));
    std::sort(sorted.begin(), sorted.end(),
              [](const QPair<QString, QUuid> &a, const QPair<QString, QUuid> &b) { return a.first < b.first; });

    auto *entries = static_cast<tagMPPORTENTRY *>(std::calloc(size_t(count), sizeof(tagMPPORTENTRY)));
    if (!entries)
        return;

    for (int i = 0; i < count; ++i) {
        const QString &text = sorted.at(i).first;
        // The identity text never holds the separator; a name might.
        const QString value = text.left(text.lastIndexOf(QLatin1String("<;>")));
        const int semicolon = value.indexOf(QLatin1Char(';'));
        const QString number = semicolon < 0 ? value : value.left(semicolon);
        const QString name = semicolon < 0 ? QString() : value.mid(semicolon + 1).section(QLatin1Char(';'), 0, 0);

        tagMPPORTENTRY &e = entries[i];
        e.port = number.toInt();  // not a decimal number: 0
        e.identity = QUuid2Guid(sorted.at(i).second);
        e.reserved = 0;
        e.name = newOLEString(name);
    }
    portData->count = count;
    portData->entries = entries;
}
