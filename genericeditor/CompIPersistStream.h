// The component's IPersistStream: the host keeps the editor's state inside
// its own project through it. The state is the service's: when the service
// writes its own tagged stream the component forwards to it; otherwise the
// component writes the service's data stream behind a 4-byte big-endian
// length (the fallback layout).
//
// A load that comes before MPConnect is kept (with a reference on the
// stream) and replayed on the GUI thread once MPConnect brings the service.
// Until it has been applied a save refuses (the project would otherwise be
// overwritten with the editor's empty state), and a replay that fails is
// reported and leaves the document marked modified.
#pragma once

#include "genericeditor/TComFrame.h"
#include "interfaces/HostProtocol.h"

#include <mutex>

class CompIMPInitialise_KELVA;

class CompIPersistStream : public TComObject<IPersistStream, &IID_IPersistStream>
{
public:
    // The largest state the fallback layout takes (GetSizeMax's answer).
    static constexpr uint32_t kMaxStateSize = 0x01000000;

    // outer: the component (not counted).
    explicit CompIPersistStream(CompIMPInitialise_KELVA *outer);

    KRESULT GetClassID(K_GUID *id) override;
    KRESULT IsDirty() override;
    KRESULT Load(IStream *stream) override;
    KRESULT Save(IStream *stream, bool clearDirty) override;
    KRESULT GetSizeMax(uint64_t *size) override;

    // Host thread, from MPConnect: posts a load that came before to the GUI thread.
    void replayPendingLoad();
    // GUI thread (the posted record): loads the kept stream; its result.
    KRESULT replayLoad();
    // Any thread. Whether a load is kept that has not been applied yet.
    bool loadPending() const;

    // Four bytes, most significant first; the stream call's result, and
    // Fail when fewer than four bytes moved.
    static KRESULT write_int4(IStream *stream, uint32_t value);
    static KRESULT read_int4(IStream *stream, uint32_t &value);

private:
    ~CompIPersistStream() override;
    void destroyFrame() override { delete this; }
    KRESULT loadNow(IStream *stream);

    CompIMPInitialise_KELVA *m_component;
    mutable std::mutex m_pendingMutex;
    IStream *m_pending = nullptr; // one reference, until replayed
    bool m_replayPosted = false;
};
