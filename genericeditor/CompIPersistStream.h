// The component's IPersistStream: the host keeps the editor's state inside
// its own project through it. The state itself is the service's.
//
// The object frame and its place in the aggregate are here; the editor
// state is not saved or loaded through it yet, so every operation answers
// NotImplemented and the host keeps its project without the editor's part.
#pragma once

#include "genericeditor/TComFrame.h"
#include "interfaces/HostProtocol.h"

class CompIMPInitialise_KELVA;

class CompIPersistStream : public TComObject<IPersistStream, &IID_IPersistStream>
{
public:
    // outer: the component (not counted).
    explicit CompIPersistStream(CompIMPInitialise_KELVA *outer);

    KRESULT GetClassID(K_GUID *id) override;
    KRESULT IsDirty() override;
    KRESULT Load(IStream *stream) override;
    KRESULT Save(IStream *stream, bool clearDirty) override;
    KRESULT GetSizeMax(uint64_t *size) override;

private:
    ~CompIPersistStream() override = default;
    void destroyFrame() override { delete this; }

    CompIMPInitialise_KELVA *m_component;
};
