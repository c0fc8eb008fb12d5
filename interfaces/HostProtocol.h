// The host protocol: the interfaces the editor component implements for the
// host, and those of the host it uses. Our host program (host/) implements the
// host side; the component library implements the other.
//
// Every interface is COM-style: QueryInterface, AddRef and Release first, then
// the operations below in slot order. Identifiers, port handles and UTF-16
// strings cross as raw 16-byte values, 32-bit values and malloc'd zero-terminated
// char16_t strings that the receiver frees with free(). Results are KRESULT:
// 0 success, negative failure (KResult codes). Which interfaces a host answers
// beyond those named here, and every value not fixed here, are the host's own.
#pragma once

#include "IKUnknown.h"
#include "KResult.h"
#include "MPRecords.h"
#include "interfaces/KGuid.h"

#include <qwindowdefs.h>

#include <cstdint>

class IMPAsyncOutput;
class IMPEventQueue;
class IMPClientProgressHandler;
class IPropertyPageSite;
class IStream;
class IConnectionPoint;
class IConnectionPointContainer;
class IEnumConnectionPoints;
class IEnumConnections;

// How the host connects a component; the component does not look at it.
typedef uint32_t MPINITIALISE_MODE;
// A set of time-format bits (0x1, 0x2, 0x4 are the formats a component may take).
typedef uint32_t MPTIME_FORMAT;

// ===========================================================================
// Implemented by the component.

// 0958ECA1-6709-4267-9696-33D56FEC4F6A
constexpr uint8_t kIID_IMPInitialise_bytes[16] = {
    0x09, 0x58, 0xEC, 0xA1, 0x67, 0x09, 0x42, 0x67,
    0x96, 0x96, 0x33, 0xD5, 0x6F, 0xEC, 0x4F, 0x6A};
inline K_GUID IID_IMPInitialise() { return K_GUID::fromBytes(kIID_IMPInitialise_bytes); }
class IMPInitialise : public IKUnknown
{
public:
    // Host thread. Binds the component to the host client and its MIDI output
    // (references are taken, the caller keeps its own). InvalidArg for a null
    // client or flags; otherwise the result of obtaining the memory service.
    virtual KRESULT MPConnect(IKUnknown *client, IMPAsyncOutput *output, MPINITIALISE_MODE mode,
                              uint32_t reserved, uint32_t *flags) = 0;
    // The one bit of MPConnect's flags word a component leaves set; it
    // clears the others.
    static constexpr uint32_t ConnectFlagsKept = 0x40;
    // Host thread. Undoes MPConnect; always Ok.
    virtual KRESULT MPDisconnect() = 0;

protected:
    ~IMPInitialise() = default;
};

// 0958ECA3-6709-4267-9696-33D56FEC4F6A
constexpr uint8_t kIID_IMPEventFilter_bytes[16] = {
    0x09, 0x58, 0xEC, 0xA3, 0x67, 0x09, 0x42, 0x67,
    0x96, 0x96, 0x33, 0xD5, 0x6F, 0xEC, 0x4F, 0x6A};
inline K_GUID IID_IMPEventFilter() { return K_GUID::fromBytes(kIID_IMPEventFilter_bytes); }
class IMPEventFilter : public IKUnknown
{
public:
    // Host thread. Takes the pending events the component listens to from the
    // queue (the queue's event blocks become the component's); Ok, or Fail when
    // no memory service exists. The queue stays the caller's.
    virtual KRESULT MPOnEvents(IMPEventQueue *queue, const tagMPQSTATUS &status) = 0;
    // Any thread. Writes the time formats the filter supports; Ok.
    virtual KRESULT MPGetSupportedTimeFormats(MPTIME_FORMAT *first, MPTIME_FORMAT *second,
                                              uint32_t *all) = 0;
    // Any thread. Ok when a format the filter supports is among the bits, else Fail.
    virtual KRESULT MPSetTimeFormat(MPTIME_FORMAT format) = 0;

protected:
    ~IMPEventFilter() = default;
};

// 0958ECAB-6709-4267-9696-33D56FEC4F6A
constexpr uint8_t kIID_IMPNotificationSink_bytes[16] = {
    0x09, 0x58, 0xEC, 0xAB, 0x67, 0x09, 0x42, 0x67,
    0x96, 0x96, 0x33, 0xD5, 0x6F, 0xEC, 0x4F, 0x6A};
inline K_GUID IID_IMPNotificationSink() { return K_GUID::fromBytes(kIID_IMPNotificationSink_bytes); }
class IMPNotificationSink : public IKUnknown
{
public:
    // Host thread. A host notification (MPMSG_PortsChanged is handled by the
    // component, the rest goes to the memory service); the message stays the
    // caller's. Ok when handled, False when nobody took it, or the service's result.
    virtual KRESULT MPNotify(const tagMPMSG &message) = 0;

protected:
    ~IMPNotificationSink() = default;
};

// FF804522-7B40-44D4-8C42-BEB656A28101
constexpr uint8_t kIID_IMPServices_bytes[16] = {
    0xFF, 0x80, 0x45, 0x22, 0x7B, 0x40, 0x44, 0xD4,
    0x8C, 0x42, 0xBE, 0xB6, 0x56, 0xA2, 0x81, 0x01};
inline K_GUID IID_IMPServices() { return K_GUID::fromBytes(kIID_IMPServices_bytes); }
class IMPServices : public IKUnknown
{
public:
    // Host thread; may block until the recall ends. Unexpected without a
    // component or service; else the recall's result. The handler stays the caller's.
    virtual KRESULT MPRecall(bool upload, IMPClientProgressHandler *handler, uint32_t featureMask) = 0;
    // Any thread. *text receives a new malloc'd UTF-16 string the caller frees;
    // Unexpected for a null text pointer or without a component.
    virtual KRESULT MPTranslateErrorCode(KRESULT code, char16_t **text) = 0;
    // Any thread. Unexpected without a component, else Aborted (the recall was told to stop).
    virtual KRESULT MPTerminateRecall() = 0;
    // Any thread. Each non-null pointer receives a new malloc'd UTF-16 URL the
    // caller frees; Ok.
    virtual KRESULT MPImageURL(char16_t **offImage, char16_t **onImage) = 0;
    // Any thread. Fills each non-null pointer (names: a new malloc'd UTF-16
    // string the caller frees); Ok or the service's non-negative answer.
    virtual KRESULT MPRecallFeatureSet(uint32_t *features, char16_t **names, uint32_t *reserved,
                                       bool *flag, uint32_t *preferred) = 0;

protected:
    ~IMPServices() = default;
};

// Has no identifier of its own; reached only as the base of IPersistStream.
class IPersist : public IKUnknown
{
public:
    // Any thread. Copies the component's class identifier into *id; Fail for a
    // null id or without a component.
    virtual KRESULT GetClassID(K_GUID *id) = 0;

protected:
    ~IPersist() = default;
};

// 00000109-0000-0000-C000-000000000046
constexpr uint8_t kIID_IPersistStream_bytes[16] = {
    0x00, 0x00, 0x01, 0x09, 0x00, 0x00, 0x00, 0x00,
    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
inline K_GUID IID_IPersistStream() { return K_GUID::fromBytes(kIID_IPersistStream_bytes); }
class IPersistStream : public IPersist
{
public:
    // Any thread. Ok when the document has unsaved changes, Fail when not (or no component).
    virtual KRESULT IsDirty() = 0;
    // Host thread. Reads the editor state from the stream (the stream stays the
    // caller's; a posted replay holds a reference); Fail, or the stream's or service's error.
    virtual KRESULT Load(IStream *stream) = 0;
    // Host thread. Writes the editor state; clearDirty marks the document saved.
    // Fail, or the stream's or service's error.
    virtual KRESULT Save(IStream *stream, bool clearDirty) = 0;
    // Any thread. The largest size Save may write; Fail for a null pointer.
    virtual KRESULT GetSizeMax(uint64_t *size) = 0;

protected:
    ~IPersistStream() = default;
};

// B196B28B-BAB4-101A-B69C-00AA00341D07
constexpr uint8_t kIID_ISpecifyPropertyPages_bytes[16] = {
    0xB1, 0x96, 0xB2, 0x8B, 0xBA, 0xB4, 0x10, 0x1A,
    0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07};
inline K_GUID IID_ISpecifyPropertyPages() { return K_GUID::fromBytes(kIID_ISpecifyPropertyPages_bytes); }
class ISpecifyPropertyPages : public IKUnknown
{
public:
    // Any thread. Fills the record with a malloc'd array the caller frees;
    // OutOfMemory for a null record or a failed allocation.
    virtual KRESULT GetPages(tagCAUUID *pages) = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};

// B196B28D-BAB4-101A-B69C-00AA00341D07
constexpr uint8_t kIID_IPropertyPage_bytes[16] = {
    0xB1, 0x96, 0xB2, 0x8D, 0xBA, 0xB4, 0x10, 0x1A,
    0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07};
inline K_GUID IID_IPropertyPage() { return K_GUID::fromBytes(kIID_IPropertyPage_bytes); }
class IPropertyPage : public IKUnknown
{
public:
    // Any thread. Ignored; Ok.
    virtual KRESULT SetPageSite(IPropertyPageSite *site) = 0;
    // Any thread (widget work is carried to the GUI thread). Builds the page
    // inside the native window parent at the rectangle (copied); Ok.
    virtual KRESULT Activate(WId parent, const tagRECT *rect, bool modal) = 0;
    // Any thread. Removes the page's windows; Ok.
    virtual KRESULT Deactivate() = 0;
    // Any thread. Fills the record; its strings are new malloc'd UTF-16 the
    // caller frees. InvalidArg for a null record.
    virtual KRESULT GetPageInfo(tagPROPPAGEINFO *info) = 0;
    // Any thread. One object: the component the page shows (not counted); Ok.
    virtual KRESULT SetObjects(uint32_t count, IKUnknown **objects) = 0;
    // Any thread. 1 or 5 show, 0 hide; Unexpected without a page window,
    // InvalidArg for other commands; Ok when carried to the GUI thread.
    virtual KRESULT Show(uint32_t command) = 0;
    // Any thread. New page geometry (copied); Ok.
    virtual KRESULT Move(const tagRECT *rect) = 0;
    // Any thread. Ok.
    virtual KRESULT IsPageDirty() = 0;
    // Any thread. Ok.
    virtual KRESULT Apply() = 0;
    // Any thread. The text stays the caller's; Ok.
    virtual KRESULT Help(const char16_t *helpDir) = 0;
    // Any thread. NotImplemented: the page translates no host accelerators.
    virtual KRESULT TranslateAccelerator(void **message) = 0;

protected:
    ~IPropertyPage() = default;
};

// ===========================================================================
// Implemented by the host.

// Handed to MPConnect; has no identifier of its own.
class IMPAsyncOutput : public IKUnknown
{
public:
    // Any thread. Sends count events (the host copies what it needs; system-
    // exclusive data must stay valid during the call only). Ok when sent;
    // negative when refused.
    virtual KRESULT MPSendEvents(const tagMPEVENT *events, uint32_t count) = 0;

protected:
    ~IMPAsyncOutput() = default;
};

// Handed to MPOnEvents; has no identifier of its own.
class IMPEventQueue : public IKUnknown
{
public:
    // Host thread. Copies the queue's status; Ok. The component does not call it.
    virtual KRESULT MPGetStatus(tagMPQSTATUS *status) = 0;
    // Host thread, inside MPOnEvents. Ok when an event of a kind in typeMask was
    // copied into *event (a PointerKinds block then belongs to the caller);
    // *position 0 means none; *more 0 means it was the last. Negative: none left.
    virtual KRESULT MPGetFirstEvent(uint32_t *position, tagMPEVENT *event, uint32_t *more,
                                    uint32_t typeMask) = 0;
    // Host thread, inside MPOnEvents. As MPGetFirstEvent, for the next event.
    virtual KRESULT MPGetNextEvent(uint32_t *position, tagMPEVENT *event, uint32_t *more,
                                   uint32_t typeMask) = 0;

protected:
    ~IMPEventQueue() = default;
};

// Handed with a total-recall request; has no identifier of its own.
class IMPClientProgressHandler : public IKUnknown
{
public:
    // Any thread. Progress position of total (text: zero-terminated UTF-16 the
    // caller keeps, or null); a negative result asks the recall to stop.
    virtual KRESULT MPProgress(uint32_t reserved, int32_t position, int32_t total,
                               const char16_t *text) = 0;
    // Any thread. The recall failed with code; the result is not looked at.
    virtual KRESULT MPFailed(uint32_t reserved, KRESULT code) = 0;

protected:
    ~IMPClientProgressHandler() = default;
};

// 0958ECAA-6709-4267-9696-33D56FEC4F6A
constexpr uint8_t kIID_IMPClientInfo_bytes[16] = {
    0x09, 0x58, 0xEC, 0xAA, 0x67, 0x09, 0x42, 0x67,
    0x96, 0x96, 0x33, 0xD5, 0x6F, 0xEC, 0x4F, 0x6A};
inline K_GUID IID_IMPClientInfo() { return K_GUID::fromBytes(kIID_IMPClientInfo_bytes); }
// Queried from the host client and handed to whoever asks the preferences for
// it; the component calls none of its own operations.
class IMPClientInfo : public IKUnknown
{
protected:
    ~IMPClientInfo() = default;
};

// 0958ECA9-6709-4267-9696-33D56FEC4F6A
constexpr uint8_t kIID_IMPPortEnumerator_bytes[16] = {
    0x09, 0x58, 0xEC, 0xA9, 0x67, 0x09, 0x42, 0x67,
    0x96, 0x96, 0x33, 0xD5, 0x6F, 0xEC, 0x4F, 0x6A};
inline K_GUID IID_IMPPortEnumerator() { return K_GUID::fromBytes(kIID_IMPPortEnumerator_bytes); }
class IMPPortEnumerator : public IKUnknown
{
public:
    // Any thread. Fills an empty list with the host's ports of one direction
    // (entry block and names malloc'd, the caller frees them); negative on failure.
    virtual KRESULT MPEnumPorts(bool output, tagMPPORTDATA *list) = 0;

protected:
    ~IMPPortEnumerator() = default;
};

namespace MPPortAction {
constexpr int32_t Release = 0;
constexpr int32_t Select = 1;
constexpr int32_t Change = 3;
} // namespace MPPortAction

// D2CB5842-C52D-421A-8547-F5CB3AEB2E6C
constexpr uint8_t kIID_IMPPortSelector_bytes[16] = {
    0xD2, 0xCB, 0x58, 0x42, 0xC5, 0x2D, 0x42, 0x1A,
    0x85, 0x47, 0xF5, 0xCB, 0x3A, 0xEB, 0x2E, 0x6C};
inline K_GUID IID_IMPPortSelector() { return K_GUID::fromBytes(kIID_IMPPortSelector_bytes); }
class IMPPortSelector : public IKUnknown
{
public:
    // Slots 1 to 4 belong to the host; the component never calls them.
    virtual KRESULT MPHostReserved1() { return KResult::NotImplemented; }
    virtual KRESULT MPHostReserved2() { return KResult::NotImplemented; }
    virtual KRESULT MPHostReserved3() { return KResult::NotImplemented; }
    virtual KRESULT MPHostReserved4() { return KResult::NotImplemented; }
    // Any thread. Selects (MPPortAction::Select), changes (Change) or releases
    // (Release) the port for the client's plug; roleName, when not null, is a
    // malloc'd UTF-16 string the host takes and frees; component is not counted.
    // Negative: refused.
    virtual KRESULT MPSelectPort(int32_t action, K_GUID port, char16_t *roleName, K_GUID client,
                                 IKUnknown *component, int32_t plug) = 0;

protected:
    ~IMPPortSelector() = default;
};

// The connection point through which the component advises its notification sink.
class IConnectionPoint : public IKUnknown
{
public:
    // Any thread. The identifier of the interface this point calls; Ok.
    virtual KRESULT GetConnectionInterface(K_GUID *iid) = 0;
    // Any thread. The owning container, AddRef'd for the caller; negative on failure.
    virtual KRESULT GetConnectionPointContainer(IConnectionPointContainer **container) = 0;
    // Any thread. Holds a reference on sink until Unadvise; *cookie names the
    // connection. Negative on failure.
    virtual KRESULT Advise(IKUnknown *sink, uint32_t *cookie) = 0;
    // Any thread. Drops the connection and its sink reference; negative for an unknown cookie.
    virtual KRESULT Unadvise(uint32_t cookie) = 0;
    // Any thread. An enumerator the caller releases; NotImplemented when not offered.
    virtual KRESULT EnumConnections(IEnumConnections **connections) = 0;

protected:
    ~IConnectionPoint() = default;
};

// B196B284-BAB4-101A-B69C-00AA00341D07
constexpr uint8_t kIID_IConnectionPointContainer_bytes[16] = {
    0xB1, 0x96, 0xB2, 0x84, 0xBA, 0xB4, 0x10, 0x1A,
    0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07};
inline K_GUID IID_IConnectionPointContainer() { return K_GUID::fromBytes(kIID_IConnectionPointContainer_bytes); }
class IConnectionPointContainer : public IKUnknown
{
public:
    // Any thread. An enumerator the caller releases; NotImplemented when not offered.
    virtual KRESULT EnumConnectionPoints(IEnumConnectionPoints **points) = 0;
    // Any thread. The point for iid, AddRef'd for the caller; negative when none.
    virtual KRESULT FindConnectionPoint(K_GUID iid, IConnectionPoint **point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

// The project stream the component saves into and loads from.
class IStream : public IKUnknown
{
public:
    // Calling thread. Reads up to count bytes; *read (when not null) gets the
    // number read. Ok; negative on failure (a short stream fails).
    virtual KRESULT Read(void *buffer, uint32_t count, uint32_t *read) = 0;
    // Calling thread. Writes count bytes; *written (when not null) gets the
    // number written. Ok; negative on failure.
    virtual KRESULT Write(const void *buffer, uint32_t count, uint32_t *written) = 0;

protected:
    ~IStream() = default;
};
