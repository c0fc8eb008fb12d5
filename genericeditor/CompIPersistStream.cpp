#include "genericeditor/CompIPersistStream.h"

#include "genericeditor/CompIMPInitialise_KELVA.h"

CompIPersistStream::CompIPersistStream(CompIMPInitialise_KELVA *outer)
    : TComObject(static_cast<IMPInitialise *>(outer), outer), m_component(outer)
{
}

KRESULT CompIPersistStream::GetClassID(K_GUID *)
{
    return KResult::NotImplemented;
}

KRESULT CompIPersistStream::IsDirty()
{
    return KResult::NotImplemented;
}

KRESULT CompIPersistStream::Load(IStream *)
{
    return KResult::NotImplemented;
}

KRESULT CompIPersistStream::Save(IStream *, bool)
{
    return KResult::NotImplemented;
}

KRESULT CompIPersistStream::GetSizeMax(uint64_t *)
{
    return KResult::NotImplemented;
}
