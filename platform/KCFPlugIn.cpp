/*
 * Keeps a process-wide map from factory UUID to a factory function and the type UUIDs it
 * announced, guarded by one mutex. An entry is filled in two steps, function then types.
 * PlugInInstanceCreate checks both before calling the function. PlugInLoadFactory takes the
 * function from a module through dlopen and dlsym and runs both registration steps.
 */
#include "platform/KCFPlugIn.h"

#include <QFile>

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace KCF {

namespace {

struct Factory
{
    PlugInFactoryFunction function = nullptr;
    std::vector<UUID> types;
};

// Leaked on purpose: modules may create instances while static objects of
// the process are being destroyed.
struct Registry
{
    std::mutex mutex;
    std::map<UUID, Factory> factories;
};

Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

UUID UUIDCreateFromUUIDBytes(const void *sixteen)
{
    UUID u;
    // The caller must supply 16 readable bytes; they are copied as they stand, with no reordering.
    std::memcpy(u.bytes, sixteen, 16);
    return u;
}

bool PlugInRegisterFactoryFunction(UUIDRef factoryUUID, PlugInFactoryFunction func)
{
    if (!factoryUUID || !func)
        return false;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // operator[] inserts an empty entry for a new UUID. The check below accepts the same function
    // twice but refuses a different one, leaving the entry as it was.
    Factory &f = r.factories[*factoryUUID];
    if (f.function && f.function != func)
        return false;
    f.function = func;
    return true;
}

bool PlugInRegisterPlugInType(UUIDRef factoryUUID, UUIDRef typeUUID)
{
    if (!factoryUUID || !typeUUID)
        return false;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.factories.find(*factoryUUID);
    if (it == r.factories.end())
        return false;
    std::vector<UUID> &types = it->second.types;
    if (std::find(types.begin(), types.end(), *typeUUID) == types.end())
        types.push_back(*typeUUID);
    return true;
}

bool PlugInUnregisterFactory(UUIDRef factoryUUID)
{
    if (!factoryUUID)
        return false;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The types go with the function, so later creates through this factory return null.
    return r.factories.erase(*factoryUUID) > 0;
}

void *PlugInInstanceCreate(void *allocator, UUIDRef factoryUUID, UUIDRef typeUUID)
{
    if (!factoryUUID || !typeUUID)
        return nullptr;
    PlugInFactoryFunction function = nullptr;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.factories.find(*factoryUUID);
        if (it == r.factories.end())
            return nullptr;
        const std::vector<UUID> &types = it->second.types;
        if (std::find(types.begin(), types.end(), *typeUUID) == types.end())
            return nullptr;
        function = it->second.function;
    }
    // Called without the lock: a factory may register further factories or
    // create instances of its own.
    const UUID type = *typeUUID;
    // The factory gets the address of a local copy of the type UUID, which lives only for this
    // call.
    return function(allocator, &type);
}

bool PlugInLoadFactory(const QString &path, const char *factorySymbol,
                       UUIDRef factoryUUID, UUIDRef typeUUID, QString *error)
{
    if (path.isEmpty() || !factorySymbol || !*factorySymbol || !factoryUUID || !typeUUID) {
        setError(error, QStringLiteral("No module path, factory name or identifier given"));
        return false;
    }
    const QByteArray file = QFile::encodeName(path);
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // the module's symbols from resolving those of modules loaded later.
    void *module = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char *why = dlerror();
        setError(error, why ? QString::fromLocal8Bit(why) : QStringLiteral("Cannot load %1").arg(path));
        return false;
    }
    // Clears any earlier loader error so that a message read after a failed dlsym belongs to that
    // lookup.
    dlerror();
    void *symbol = dlsym(module, factorySymbol);
    if (!symbol) {
        const char *why = dlerror();
        setError(error, why ? QString::fromLocal8Bit(why)
                            : QStringLiteral("%1 does not export %2").arg(path, QString::fromLatin1(factorySymbol)));
        // Nothing has been registered yet, so the handle from this load is released.
        dlclose(module);
        return false;
    }
    PlugInFactoryFunction function = reinterpret_cast<PlugInFactoryFunction>(symbol);
    if (!PlugInRegisterFactoryFunction(factoryUUID, function)) {
        setError(error, QStringLiteral("Another factory is registered under the identifier of %1").arg(path));
        // Left loaded: the handle may be shared with an earlier load of the
        // same file whose factory is still in use.
        return false;
    }
    // Its result is not checked because the registration just above created the factory entry.
    PlugInRegisterPlugInType(factoryUUID, typeUUID);
    return true;
}

} // namespace KCF
