// UUIDs and plug-in factories: the part of the platform's plug-in services
// that the editor and its host rely on.
//
// A module (the component, an add-on, a test) registers factory functions
// under a factory identifier and announces which plug-in types each factory
// makes; a caller then creates an instance by (factory, type). The host loads
// a module with PlugInLoadFactory, which opens it with dlopen, finds the
// exported factory by name with dlsym and registers it.
//
// The registry is process-wide state. It lives in libkelva21_utilities, which
// links this static library and exports these functions; every other
// deliverable reaches the registry through libkelva21_utilities so that only
// one copy of it exists in a process.
#pragma once

#include "platform/platform_global.h"

#include <QString>

#include <cstdint>
#include <cstring>

namespace KCF {

// A plug-in identifier as its 16 bytes in the order of the textual form
// (the platform's 16-byte UUID layout). A plain value: nothing to release.
struct UUID
{
    uint8_t bytes[16];

    friend bool operator==(const UUID &a, const UUID &b) { return std::memcmp(a.bytes, b.bytes, 16) == 0; }
    friend bool operator!=(const UUID &a, const UUID &b) { return !(a == b); }
    friend bool operator<(const UUID &a, const UUID &b) { return std::memcmp(a.bytes, b.bytes, 16) < 0; }
};
static_assert(sizeof(UUID) == 16, "a UUID travels as 16 raw bytes");

typedef const UUID *UUIDRef;

// Any thread. The identifier held by sixteen bytes in textual order.
KELVA_PLATFORM_EXPORT UUID UUIDCreateFromUUIDBytes(const void *sixteen);

// A factory function as a module exports it. Called on the thread that asks
// for the instance; returns a new object (reference count 1, owned by the
// caller) of the requested type, or null when the type is not one it makes.
// The allocator is always null here; it keeps the exported signature.
typedef void *(*PlugInFactoryFunction)(void *allocator, UUIDRef typeUUID);

// Any thread. Registers func under factoryUUID. False when func is null or
// another function is already registered under that identifier
// (registering the same function again is accepted).
KELVA_PLATFORM_EXPORT bool PlugInRegisterFactoryFunction(UUIDRef factoryUUID, PlugInFactoryFunction func);

// Any thread. Announces that the factory makes typeUUID. False when no
// factory has that identifier.
KELVA_PLATFORM_EXPORT bool PlugInRegisterPlugInType(UUIDRef factoryUUID, UUIDRef typeUUID);

// Any thread. Forgets the factory and its types; false when it was unknown.
// A module stays loaded: its code may still be running in instances it made.
KELVA_PLATFORM_EXPORT bool PlugInUnregisterFactory(UUIDRef factoryUUID);

// Any thread. Creates an instance through the factory registered under
// factoryUUID, when that factory announced typeUUID. Null when the factory
// is unknown, does not make the type, or its function returns null. The
// caller owns the instance (reference count 1).
KELVA_PLATFORM_EXPORT void *PlugInInstanceCreate(void *allocator, UUIDRef factoryUUID, UUIDRef typeUUID);

// Any thread. Loads the module at path (dlopen, symbols resolved at once),
// finds its exported function factorySymbol (unmangled name) and registers
// it under factoryUUID for typeUUID. On failure returns false and, when
// error is given, stores why (the loader's own message where it has one).
// The module is never unloaded: objects and threads it made may outlive
// every registration.
KELVA_PLATFORM_EXPORT bool PlugInLoadFactory(const QString &path, const char *factorySymbol,
                       UUIDRef factoryUUID, UUIDRef typeUUID, QString *error = nullptr);

} // namespace KCF
