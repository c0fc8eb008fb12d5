/*
 * Answers the generic accessor's port questions from the platform MIDI layer, with destinations
 * for output and sources for input, and provides a factory that returns an accessor already
 * initialised.
 */
#include "transport/MacIMIDIPortAccessor.h"

#include "platform/midi/KCoreMIDI.h"

QString MacIMIDIPortAccessor::identifierForIndex(int index, bool output) const
{
    if (index < 0)
        return QString();
    // An index past the list gives a null endpoint, so an empty identifier is returned.
    const MIDIEndpointRef endpoint = output ? MIDIGetDestination(ItemCount(index)) : MIDIGetSource(ItemCount(index));
    if (!endpoint)
        return QString();
    // Names are Unicode here; they are kept as they are.
    QString name;
    if (MIDIObjectGetStringProperty(endpoint, MIDIProperty::Name, &name) != noErr)
        name = QStringLiteral("Port #%1").arg(index + 1);
    if (!name.isEmpty())
        name += output ? QLatin1String("<[Out]>") : QLatin1String("<[Inp]>");
    return name;
}

int MacIMIDIPortAccessor::getNumberOfPlugs(bool output) const
{
    return int(output ? MIDIGetNumberOfDestinations() : MIDIGetNumberOfSources());
}

MacIMIDIPortAccessor *MIDIPortAccessor(const QString &first, const QString &second)
{
    auto *accessor = new MacIMIDIPortAccessor(first, second);
    // init() runs before the accessor is returned.
    accessor->init();
    return accessor;
}
