// Symbolic names of the parameters that controls, notifiers and pages bind to:
// nine groups of (name, element, param) records behind the named addresses
// such as "FEkMixPart/kPartVolume".
//
// The table is built once, never changed afterwards, and read without a lock;
// only the reference count that makes it the active table is guarded. Lookups
// answer only while some holder (the parameter memory service, from its
// initialisation to its destruction) keeps a reference.
#pragma once

#include "console/console_global.h"

#include <QString>

#include <cstdint>
#include <cstring>
#include <map>

class KELVA_CONSOLE_EXPORT NS_LookupUtility
{
public:
    // One parameter record; a group's records end with a record whose name is null.
    struct valentry
    {
        const char *name;
        uint16_t element; // device address high and middle byte as one number, or an element
        uint16_t param;   // device address low byte
        int8_t kind;      // 1 in every record
    };

    // What a lookup found.
    struct element_s
    {
        int16_t element = 0;
        uint8_t param = 0;
        uint8_t kind = 0;
    };

    // Byte-wise order of the group names.
    struct ltstr
    {
        bool operator()(const char *a, const char *b) const { return std::strcmp(a, b) < 0; }
    };

    typedef std::map<const char *, const valentry *, ltstr> Table;

    // Any thread. Takes one reference and makes the table active; returns the new count.
    static long AddRef();
    // Any thread. Returns one reference; at 0 the table is no longer active. Returns the new count.
    static long Release();
    // Makes the table active when it is not and returns it (never null).
    static const Table *initializeLookup();
    // Makes the table inactive whatever the count.
    static void terminateLookup();

    // Any thread, no lock. The record of group/name, or with a null name the
    // group's first record. False (out untouched) for an unknown group or
    // name, or while no reference is held.
    static bool lookup(element_s &out, const char *group, const char *name);

    // The names of the record whose position in the first group matching
    // in's element and kind equals in's param (positions, not param values).
    static bool reverselookup(const element_s &in, QString &group, QString &name);

    // The table itself, whether active or not (for its users' checks).
    static const Table &table();
};
