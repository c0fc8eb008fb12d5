/*
 * Gives each platform MIDI port an identity that survives restarts. buildMap pairs each port's
 * "number;identifier" text with the identity stored for that text in the user settings, or with a
 * new random one. storeNewIdentities appends the identities not yet stored. The settings hold two
 * parallel string lists per direction, with names and identities at the same position, and
 * StoredPorts reads them as capped pairs. init must run before the lookups, which search the two
 * maps, and Release stores the identities and then deletes the object.
 */
#include "transport/UniIMIDIPortAccessor.h"

#include "transport/PortIdentity_p.h"
#include "transport/TransportGuid.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace {

const char *namesKey(bool output)
{
    return output ? "/preferences/SystemPorts/Output/portNames" : "/preferences/SystemPorts/Input/portNames";
}

const char *idsKey(bool output)
{
    return output ? "/preferences/SystemPorts/Output/portIds" : "/preferences/SystemPorts/Input/portIds";
}

// The stored (text, identity) pairs of a direction. The two lists are read
// together: only positions both lists hold count, at most the newest
// MaxStoredPorts of them, so a tail one list has and the other lacks never
// shifts a name onto another port's identity.
struct StoredPorts
{
    QStringList names;
    QStringList ids;

    void read(const QSettings &settings, bool output)
    {
        names = settings.value(QLatin1String(namesKey(output))).toStringList();
        ids = settings.value(QLatin1String(idsKey(output))).toStringList();
        const qsizetype paired = std::min(names.size(), ids.size());
        names = names.mid(0, paired);
        ids = ids.mid(0, paired);
        trim();
    }

    void trim()
    {
        // Entries are appended at the end, so dropping from the front removes the oldest: 1030
        // pairs give an excess of 6 and keep the last 1024.
        const qsizetype excess = names.size() - UniIMIDIPortAccessor::MaxStoredPorts;
        if (excess > 0) {
            names = names.mid(excess);
            ids = ids.mid(excess);
        }
    }

    // A stored identity that does not parse (or is the null identity) is skipped.
    static QUuid parse(const QString &text)
    {
        // A malformed text yields the null identity, which callers treat as no identity.
        return QUuid::fromString(text);
    }
};

} // namespace

UniIMIDIPortAccessor::UniIMIDIPortAccessor(const QString &organisation, const QString &application)
    : m_organisation(organisation), m_application(application)
{
}

UniIMIDIPortAccessor::~UniIMIDIPortAccessor() = default;

void UniIMIDIPortAccessor::init()
{
    buildMap(false);
    buildMap(true);
}

void UniIMIDIPortAccessor::buildMap(bool output)
{
    const QSettings settings(QSettings::UserScope, m_organisation, m_application);
    StoredPorts stored;
    stored.read(settings, output);

    TSystemMIDIMap &map = output ? m_outputs : m_inputs;
    map.clear();
    const int count = getNumberOfPlugs(output);
    for (int i = 0; i < count; ++i) {
        // The text joins the 1-based port number and the identifier: index 0 gives "1;" followed
        // by the identifier. So a device seen at another position gets another text and another
        // identity.
        const QString text = QStringLiteral("%1%2%3").arg(QString::number(i + 1), QStringLiteral(";"),
                                                        identifierForIndex(i, output));

        QUuid identity;
        // The same text may be stored at several positions; each one is tried in order.
        for (qsizetype k = stored.names.indexOf(text); k >= 0; k = stored.names.indexOf(text, k + 1)) {
            const QUuid candidate = StoredPorts::parse(stored.ids.at(k));
            // A malformed identity, or one another port of this list already took,
            // would lose a port from the map: look further, else make a new one.
            if (!candidate.isNull() && !map.contains(candidate)) {
                identity = candidate;
                break;
            }
        }
        if (identity.isNull()) {
            K_GUID fresh;
            CoCreateGuid(&fresh);
            identity = KelvaTransport::Internal::Guid2QUuid(fresh);
        }
        map.insert(identity, text);
    }
}

void UniIMIDIPortAccessor::storeNewIdentities(bool output)
{
    QSettings settings(QSettings::UserScope, m_organisation, m_application);
    StoredPorts stored;
    stored.read(settings, output);

    QList<QUuid> known;
    known.reserve(stored.ids.size());
    for (const QString &id : std::as_const(stored.ids))
        known.append(StoredPorts::parse(id));

    const TSystemMIDIMap &map = output ? m_outputs : m_inputs;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Identities already stored keep their old position; only new ones are appended, which
        // makes them the newest.
        if (known.contains(it.key()))
            continue;
        stored.names.append(it.value());
        stored.ids.append(it.key().toString());
    }
    // Trimmed after appending, so a full list loses its oldest pairs to the new ones.
    stored.trim();
    settings.setValue(QLatin1String(namesKey(output)), stored.names);
    settings.setValue(QLatin1String(idsKey(output)), stored.ids);
}

void UniIMIDIPortAccessor::Release()
{
    storeNewIdentities(false);
    storeNewIdentities(true);
    // The object must live on the heap and cannot be used after Release.
    delete this;
}

QUuid UniIMIDIPortAccessor::portIdentity(const QString &name, bool) const
{
    // Inputs are searched before outputs, so a name present in both gives the input's identity.
    for (const TSystemMIDIMap *map : {&m_inputs, &m_outputs}) {
        for (auto it = map->cbegin(); it != map->cend(); ++it) {
            const QString &value = it.value();
            const qsizetype semicolon = value.indexOf(QLatin1Char(';'));
            // Compared against the text after the first ';', which is the identifier without its
            // port number.
            if (semicolon >= 0 && QStringView(value).mid(semicolon + 1) == name)
                return it.key();
        }
    }
    return QUuid();
}

QString UniIMIDIPortAccessor::portName(const QUuid &identity) const
{
    auto in = m_inputs.constFind(identity);
    // Returns the whole stored text, port number included.
    if (in != m_inputs.cend())
        return in.value();
    auto out = m_outputs.constFind(identity);
    if (out != m_outputs.cend())
        return out.value();
    return QStringLiteral("<unknown port name>");
}

int UniIMIDIPortAccessor::numberOfPlugs(bool output) const
{
    return int((output ? m_outputs : m_inputs).size());
}

TSystemMIDIMap *UniIMIDIPortAccessor::plugs(bool output) const
{
    return output ? &m_outputs : &m_inputs;
}
