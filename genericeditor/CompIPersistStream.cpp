/*
 * Saves and loads the editor's state for the host's persistence interface. The memory service is
 * first asked to use the host stream directly. When it answers NotImplemented, the state is
 * written as a four-byte big-endian length followed by the service's QDataStream bytes in Qt 3.3
 * format, and it is read back the same way with a size cap. A load that arrives before MPConnect
 * is held as one pending stream and replayed through a posted call once the service exists. Until
 * then saving is refused, so the editor's own state cannot overwrite the project's.
 */
#include "genericeditor/CompIPersistStream.h"
#include "genericeditor/ComponentLog_p.h"

#include "genericeditor/CUserInterfaceServer_KELVA.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/TSimpleMarshaller_KELVA.h"
#include "interfaces/IMemAPI.h"
#include "utilities/Utilities.h"

#include <QByteArray>
#include <QDataStream>
#include <QtEndian>

CompIPersistStream::CompIPersistStream(CompIMPInitialise_KELVA *outer)
    : TComObject(static_cast<IMPInitialise *>(outer), outer), m_component(outer)
{
}

CompIPersistStream::~CompIPersistStream()
{
    // A pending stream still held here keeps the reference Load took; it is given back with a
    // warning.
    if (IStream *pending = m_pending) {
        m_pending = nullptr;
        qWarning("Editor state: a project loaded before the editor was connected was never applied.");
        pending->Release();
    }
}

KRESULT CompIPersistStream::write_int4(IStream *stream, uint32_t value)
{
    uchar bytes[4];
    // For example, 300 is written as the bytes 00 00 01 2C.
    qToBigEndian(value, bytes);
    uint32_t written = 0;
    const KRESULT r = stream->Write(bytes, 4, &written);
    if (r != KResult::Ok)
        return r;
    // A write that took fewer than four bytes counts as a failure even when the stream answered
    // Ok.
    return written == 4 ? KResult::Ok : KResult::Fail;
}

KRESULT CompIPersistStream::read_int4(IStream *stream, uint32_t &value)
{
    uchar bytes[4] = {0, 0, 0, 0};
    uint32_t read = 0;
    const KRESULT r = stream->Read(bytes, 4, &read);
    if (r != KResult::Ok)
        return r;
    if (read != 4)
        return KResult::Fail;
    value = qFromBigEndian<uint32_t>(bytes);
    return KResult::Ok;
}

KRESULT CompIPersistStream::GetClassID(K_GUID *id)
{
    if (!m_component || !id)
        return KResult::Fail;
    *id = CompIMPInitialise_KELVA::guid;
    return KResult::Ok;
}

KRESULT CompIPersistStream::IsDirty()
{
    // Ok means dirty; a clean document and a missing component both give Fail.
    return m_component && m_component->documentDirty() ? KResult::Ok : KResult::Fail;
}

// Reports the same cap that loadNow applies to a stored size.
KRESULT CompIPersistStream::GetSizeMax(uint64_t *size)
{
    if (!size)
        return KResult::Fail;
    *size = kMaxStateSize;
    return KResult::Ok;
}

bool CompIPersistStream::loadPending() const
{
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    return m_pending != nullptr;
}

KRESULT CompIPersistStream::Save(IStream *stream, bool clearDirty)
{
    CUserInterfaceServer_KELVA *server = m_component ? m_component->ui() : nullptr;
    IMemAPI *service = m_component ? m_component->memAPI() : nullptr;
    if (!server || !stream || !service)
        return ComponentLog::failed("Save", KResult::Fail, !stream ? "no stream" : "the editor is not connected");
    if (loadPending()) {
        qWarning("Editor state: not saved, the project's own state has not been loaded into the editor yet.");
        return KResult::Fail;
    }
    // Recorded before the save, because the service's own save clears the flag.
    const bool wasDirty = m_component->documentDirty();
    // The windows are read on the GUI thread before the service takes its
    // memory lock for the save.
    server->prepareStateForSave(CUserInterfaceServer_KELVA::stateGatherTimeout());
    KRESULT r = service->MAPI_saveIStream(stream);
    if (r != KResult::NotImplemented) {
        // The prepared window state is discarded on both paths once the service has run.
        server->discardPreparedState();
        // The service's own save marks the document saved; a save that was
        // asked to keep the flag gives it back.
        if (r == KResult::Ok && !clearDirty && wasDirty)
            m_component->setDocumentDirty(true);
        return r;
    }
    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_3_3);
        r = service->MAPI_saveViaStream(out);
    }
    server->discardPreparedState();
    if (r != KResult::Ok)
        return ComponentLog::failed("Save", r, "the memory service could not write the editor state");
    r = write_int4(stream, uint32_t(data.size()));
    if (r != KResult::Ok)
        return ComponentLog::failed("Save", r, "the host's stream refused the state's size");
    uint32_t written = 0;
    r = stream->Write(data.constData(), uint32_t(data.size()), &written);
    if (r != KResult::Ok)
        return ComponentLog::failed("Save", r, "the host's stream refused the state");
    if (written != uint32_t(data.size()))
        return ComponentLog::failed("Save", KResult::Fail, "the host's stream took only part of the state");
    // Only a complete write marks the document saved.
    if (clearDirty)
        m_component->setDocumentDirty(false);
    return KResult::Ok;
}

KRESULT CompIPersistStream::loadNow(IStream *stream)
{
    // Callers have already checked m_component.
    IMemAPI *service = m_component->memAPI();
    if (!service)
        return KResult::Fail;
    KRESULT r = service->MAPI_loadIStream(stream);
    if (r != KResult::NotImplemented)
        return r;
    uint32_t size = 0;
    r = read_int4(stream, size);
    if (r != KResult::Ok)
        return ComponentLog::failed("Load", r, "the host's stream gave no state size");
    // Checked before the buffer is allocated, so a corrupt size cannot request a buffer larger
    // than the cap.
    if (size > kMaxStateSize)
        return ComponentLog::failed("Load", KResult::Fail, "the state's size is beyond any editor state");
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    uint32_t read = 0;
    r = stream->Read(data.data(), size, &read);
    if (r != KResult::Ok)
        return ComponentLog::failed("Load", r, "the host's stream gave no state");
    if (read != size)
        return ComponentLog::failed("Load", KResult::Fail, "the state is shorter than its size says");
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_3_3);
    r = service->MAPI_loadViaStream(in);
    if (r != KResult::Ok)
        ComponentLog::failed("Load", r, "the memory service refused the editor state");
    return r;
}

KRESULT CompIPersistStream::Load(IStream *stream)
{
    if (!m_component || !m_component->ui() || !stream)
        return KResult::Fail;
    if (m_component->memAPI())
        return loadNow(stream);
    // Before MPConnect. On the GUI thread the host learns it at once.
    if (NS_Utilities::mainThreadRunning())
        return KResult::Fail;
    // The reference is kept until replayLoad or the destructor gives it back. A newer Load
    // replaces an earlier pending stream, so only the latest one is applied.
    stream->AddRef();
    IStream *previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        previous = m_pending;
        m_pending = stream;
    }
    // Released outside the lock.
    if (previous)
        previous->Release();
    // A connection that came meanwhile would not have seen it.
    if (m_component->memAPI())
        replayPendingLoad();
    return KResult::Ok;
}

void CompIPersistStream::replayPendingLoad()
{
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        // Only one replay is posted at a time. Further calls before it runs change nothing, and
        // the replay takes whatever stream is pending at that point.
        if (!m_pending || m_replayPosted)
            return;
        m_replayPosted = true;
    }
    TSimpleMarshaller_KELVA::post(new IPersistStream_Load_params(this), &IPersistStream_Load_params::marshall);
}

KRESULT CompIPersistStream::replayLoad()
{
    IStream *stream = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        stream = m_pending;
        m_pending = nullptr;
        // Clearing the flag lets a Load that comes after this point post a new replay.
        m_replayPosted = false;
    }
    if (!stream)
        return KResult::Ok;
    const KRESULT r = loadNow(stream);
    stream->Release();
    if (r != KResult::Ok) {
        qWarning("Editor state: the project loaded before the editor was connected could not be applied "
                 "(0x%08x); the editor keeps its own state and marks it modified.",
                 unsigned(r));
        // Marked modified so the host sees unsaved changes and a later save writes the editor's
        // own state.
        m_component->setDocumentDirty(true);
    }
    return r;
}
