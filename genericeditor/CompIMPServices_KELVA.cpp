#include "genericeditor/CompIMPServices_KELVA.h"

#include "genericeditor/CompIMPInitialise_KELVA.h"

CompIMPServices_KELVA::CompIMPServices_KELVA(CompIMPInitialise_KELVA *outer)
    : TComObject(static_cast<IMPInitialise *>(outer), outer), m_component(outer)
{
}

KRESULT CompIMPServices_KELVA::MPRecall(bool, IMPClientProgressHandler *, uint32_t)
{
    return KResult::NotImplemented;
}

KRESULT CompIMPServices_KELVA::MPTranslateErrorCode(KRESULT, char16_t **)
{
    return KResult::NotImplemented;
}

KRESULT CompIMPServices_KELVA::MPTerminateRecall()
{
    return KResult::NotImplemented;
}

KRESULT CompIMPServices_KELVA::MPImageURL(char16_t **, char16_t **)
{
    return KResult::NotImplemented;
}

KRESULT CompIMPServices_KELVA::MPRecallFeatureSet(uint32_t *, char16_t **, uint32_t *, bool *, uint32_t *)
{
    return KResult::NotImplemented;
}
