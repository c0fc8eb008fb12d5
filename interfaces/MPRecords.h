// Records exchanged with the host: MIDI events, port lists, notifications,
// queue status and the property-page records.
//
// The design fixed these records for a 32-bit host. Here every field has a
// fixed width, a pointer field takes 8 bytes, and padding that 64-bit alignment
// needs is spelt out as a reserved field, so the layout does not depend on the
// compiler. Both sides of the protocol (the component and our host) compile this
// header. Allocate with sizeof, never with a literal size.
#pragma once

#include "interfaces/KGuid.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Host MIDI event, 56 bytes.

namespace MPEvent {
// Kinds (one bit each) of the type field.
constexpr uint32_t NoteOff = 0x20;
constexpr uint32_t NoteOn = 0x40;
constexpr uint32_t PolyPressure = 0x80;
constexpr uint32_t ControlChange = 0x100;
constexpr uint32_t ProgramChange = 0x200;
constexpr uint32_t ChannelPressure = 0x400;
constexpr uint32_t PitchBend = 0x800;
constexpr uint32_t SysEx = 0x10000;
// Kinds whose data field is a pointer to a malloc'd block: whoever drops or
// finishes such an event frees the block and writes Finished into the type.
constexpr uint32_t PointerKinds = 0x3F0000;
// What the component writes into an event it has finished with.
constexpr uint32_t Finished = 1;
// The kinds the component asks the host's event queue for.
constexpr uint32_t ReadMask = 0x3F0FFF;
// The fixed value of reserved3 in outgoing events.
constexpr uint32_t OutgoingReserved3 = 1;
} // namespace MPEvent

struct tagMPEVENT
{
    uint32_t type;       // MPEvent kinds
    uint32_t reserved0;  // 0 in outgoing events
    uint32_t reserved1;  // 0 in outgoing events
    uint32_t port;       // host handle of the port the event leaves by or arrived on
    uint32_t channel;    // 0..15 for channel messages (low 4 bits read); 0 for system-exclusive
    uint32_t reserved2;  // 0 in outgoing events
    uint64_t sequence;   // process-wide outgoing counter
    uint32_t reserved3;  // MPEvent::OutgoingReserved3 in outgoing events
    uint32_t length;     // system-exclusive: byte count behind data.pointer; channel messages: 0
    union {
        uint8_t bytes[8];  // channel messages: the bytes after the status byte
        uint8_t *pointer;  // PointerKinds: the data (system-exclusive without its leading F0)
    } data;
    uint8_t reserved4[8];  // 0 in outgoing events
};

static_assert(sizeof(tagMPEVENT) == 56, "tagMPEVENT is a 56-byte record of the host protocol");
static_assert(offsetof(tagMPEVENT, type) == 0, "tagMPEVENT layout");
static_assert(offsetof(tagMPEVENT, port) == 12, "tagMPEVENT layout");
static_assert(offsetof(tagMPEVENT, channel) == 16, "tagMPEVENT layout");
static_assert(offsetof(tagMPEVENT, sequence) == 24, "tagMPEVENT layout");
static_assert(offsetof(tagMPEVENT, reserved3) == 32, "tagMPEVENT layout");
static_assert(offsetof(tagMPEVENT, length) == 36, "tagMPEVENT layout");
static_assert(offsetof(tagMPEVENT, data) == 40, "tagMPEVENT layout");
static_assert(offsetof(tagMPEVENT, reserved4) == 48, "tagMPEVENT layout");

// ---------------------------------------------------------------------------
// Port lists, filled by the host's port enumerator and by TMIDITransport::MIDIPorts.

struct tagMPPORTENTRY
{
    int32_t port;       // port number (1-based) or host handle
    K_GUID identity;    // the port's identity, 16 raw bytes in textual order
    uint32_t reserved;  // alignment of the name pointer; 0
    char16_t *name;     // malloc'd zero-terminated UTF-16; the list's receiver frees it
};

static_assert(sizeof(tagMPPORTENTRY) == 32, "port entry: 4 + 16 + 4 reserved + 8-byte pointer");
static_assert(offsetof(tagMPPORTENTRY, port) == 0, "tagMPPORTENTRY layout");
static_assert(offsetof(tagMPPORTENTRY, identity) == 4, "tagMPPORTENTRY layout");
static_assert(offsetof(tagMPPORTENTRY, name) == 24, "tagMPPORTENTRY layout");

struct tagMPPORTDATA
{
    int32_t count;             // number of entries
    uint32_t reserved;         // alignment of the entry pointer; 0
    tagMPPORTENTRY *entries;   // one malloc'd block of count entries, null when count is 0;
                               // the receiver frees every name, then the block
};

static_assert(sizeof(tagMPPORTDATA) == 16, "tagMPPORTDATA: count, reserved, 8-byte pointer");
static_assert(offsetof(tagMPPORTDATA, count) == 0, "tagMPPORTDATA layout");
static_assert(offsetof(tagMPPORTDATA, entries) == 8, "tagMPPORTDATA layout");

// ---------------------------------------------------------------------------
// Notifications and event-queue status.

// 9DD48DE6-9F3F-4E80-BCB5-4482A5B5240A: the host's port lists changed.
constexpr uint8_t kMPMSG_PortsChanged_bytes[16] = {
    0x9D, 0xD4, 0x8D, 0xE6, 0x9F, 0x3F, 0x4E, 0x80,
    0xBC, 0xB5, 0x44, 0x82, 0xA5, 0xB5, 0x24, 0x0A};

inline K_GUID MPMSG_PortsChanged()
{
    return K_GUID::fromBytes(kMPMSG_PortsChanged_bytes);
}

struct tagMPMSG
{
    K_GUID message;     // what happened, compared as 16 raw bytes
    uint64_t param[2];  // meaning given by the message; 0 when unused
};

static_assert(sizeof(tagMPMSG) == 32, "tagMPMSG layout");
static_assert(offsetof(tagMPMSG, message) == 0, "the message identifier comes first");

namespace MPQStatus {
// Bit of tagMPQSTATUS::flags: events are waiting in the queue.
constexpr uint8_t EventsPending = 0x40;
} // namespace MPQStatus

struct tagMPQSTATUS
{
    uint32_t reserved0[6];
    uint8_t flags;  // byte 24: MPQStatus bits
    uint8_t reserved1[7];
};

static_assert(sizeof(tagMPQSTATUS) == 32, "tagMPQSTATUS layout");
static_assert(offsetof(tagMPQSTATUS, flags) == 24, "the pending bit lives in byte 24");

// ---------------------------------------------------------------------------
// Property-page records.

struct tagRECT
{
    int32_t left;
    int32_t top;
    int32_t right;   // width = right - left
    int32_t bottom;  // height = bottom - top
};

static_assert(sizeof(tagRECT) == 16, "tagRECT layout");

struct tagSIZE
{
    int32_t cx;
    int32_t cy;
};

struct tagPROPPAGEINFO
{
    uint32_t cb;             // sizeof(tagPROPPAGEINFO) as the writer knows it
    uint32_t reserved0;      // 0
    char16_t *pszTitle;      // malloc'd UTF-16, freed by the host
    tagSIZE size;            // the page size in pixels
    char16_t *pszDocString;  // malloc'd UTF-16, freed by the host
    char16_t *pszHelpFile;   // malloc'd UTF-16, freed by the host
    uint32_t dwHelpContext;
    uint32_t reserved1;      // 0
};

static_assert(sizeof(tagPROPPAGEINFO) == 48, "tagPROPPAGEINFO layout");
static_assert(offsetof(tagPROPPAGEINFO, pszTitle) == 8, "tagPROPPAGEINFO layout");
static_assert(offsetof(tagPROPPAGEINFO, size) == 16, "tagPROPPAGEINFO layout");
static_assert(offsetof(tagPROPPAGEINFO, pszDocString) == 24, "tagPROPPAGEINFO layout");
static_assert(offsetof(tagPROPPAGEINFO, dwHelpContext) == 40, "tagPROPPAGEINFO layout");

// A counted array of identifiers (the property pages a component offers).
struct tagCAUUID
{
    uint32_t cElems;
    uint32_t reserved;  // 0
    K_GUID *pElems;     // malloc'd block of cElems identifiers, freed by the host
};

static_assert(sizeof(tagCAUUID) == 16, "tagCAUUID layout");
static_assert(offsetof(tagCAUUID, pElems) == 8, "tagCAUUID layout");
