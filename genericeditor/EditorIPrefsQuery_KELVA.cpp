/*
 * Keeps the editor's preferences in two integer-keyed maps: stored values, which streams write and
 * read, and defaults, which are never written. getProperty looks in the values first, then in the
 * defaults, and otherwise answers an invalid QVariant. getClientInfo and the UI-preference stream
 * calls go through the owning component and answer Fail when it, or what it provides, is missing.
 */
#include "genericeditor/EditorIPrefsQuery_KELVA.h"

#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "interfaces/HostProtocol.h"
#include "interfaces/IClientServices.h"
#include "utilities/BoundedStreamReader.h"

#include <QDataStream>
#include <QUuid>

namespace {

// Key and integer default, in the order they are set.
const int kDefaults[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {10, 1}};

} // namespace

EditorIPrefsQuery_KELVA::EditorIPrefsQuery_KELVA(CompIMPInitialise_KELVA *owner)
    : m_owner(owner)
{
    setDefaults();
}

EditorIPrefsQuery_KELVA::~EditorIPrefsQuery_KELVA() = default;

void EditorIPrefsQuery_KELVA::setDefaults()
{
    // A default is set only for keys without a stored value; at construction the values are empty,
    // so every listed key gets one.
    for (const auto &pair : kDefaults)
        if (!propertyValueAvailable(pair[0], nullptr))
            setDefault(pair[0], QVariant(pair[1]));
    // The chosen main input and output ports: none.
    for (int key : {8, 9})
        if (!propertyValueAvailable(key, nullptr))
            setDefault(key, QVariant(QUuid().toString()));
}

void EditorIPrefsQuery_KELVA::setDefault(int key, const QVariant &value)
{
    m_defaults.insert(key, value);
}

QVariant EditorIPrefsQuery_KELVA::getDefault(int key) const
{
    return m_defaults.value(key, QVariant());
}

bool EditorIPrefsQuery_KELVA::propertyValueAvailable(int key, QVariant *out) const
{
    auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return false;
    if (out)
        *out = it.value();
    return true;
}

QVariant EditorIPrefsQuery_KELVA::getProperty(int key) const
{
    QVariant value;
    if (propertyValueAvailable(key, &value))
        return value;
    return getDefault(key);
}

QUuid EditorIPrefsQuery_KELVA::getGUID(bool output) const
{
    // Key 9 is used for the output and 8 for the input; text that does not parse gives a null
    // QUuid.
    return QUuid(getProperty(output ? 9 : 8).toString());
}

KRESULT EditorIPrefsQuery_KELVA::setProperty(int key, const QVariant &value)
{
    // A stored value hides the default from then on; nothing here removes one.
    m_values.insert(key, value);
    return KResult::Ok;
}

KRESULT EditorIPrefsQuery_KELVA::getClientInfo(IMPClientInfo **out)
{
    if (!out || !m_owner)
        return KResult::Fail;
    IKUnknown *client = m_owner->client();
    if (!client)
        return KResult::Fail;
    void *info = nullptr;
    // The query's result is passed back unchanged, and on failure *out is set to null.
    const KRESULT r = client->QueryInterface(IID_IMPClientInfo(), &info);
    *out = KResult::succeeded(r) ? static_cast<IMPClientInfo *>(info) : nullptr;
    return r;
}

KRESULT EditorIPrefsQuery_KELVA::writeToStream(QDataStream &stream)
{
    // Only stored values are written, so after a load the defaults come from code again.
    stream << m_values;
    return KResult::Ok;
}

KRESULT EditorIPrefsQuery_KELVA::readFromStream(QDataStream &stream)
{
    // The bytes come from a project or a host: no count or length in them is
    // believed before it is held against what the stream has left.
    QMap<int, QVariant> values;
    // Reading into a local map first means a failed read leaves m_values untouched.
    if (!NS_Utilities::BoundedStreamReader(stream).read(values))
        return KResult::Fail;
    m_values = values;
    return KResult::Ok;
}

KRESULT EditorIPrefsQuery_KELVA::writeUIPrefsToStream(QDataStream &stream)
{
    IClientServices *services = m_owner ? m_owner->clientServices() : nullptr;
    return services ? services->CS_saveViaStream(stream) : KResult::Fail;
}

KRESULT EditorIPrefsQuery_KELVA::readUIPrefsFromStream(QDataStream &stream)
{
    IClientServices *services = m_owner ? m_owner->clientServices() : nullptr;
    return services ? services->CS_loadViaStream(stream) : KResult::Fail;
}
