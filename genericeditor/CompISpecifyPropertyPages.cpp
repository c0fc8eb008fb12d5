#include "genericeditor/CompISpecifyPropertyPages.h"

#include "genericeditor/CompIMPInitialise_KELVA.h"

CompISpecifyPropertyPages::CompISpecifyPropertyPages(CompIMPInitialise_KELVA *outer)
    : TComObject(static_cast<IMPInitialise *>(outer), outer), m_component(outer)
{
}

KRESULT CompISpecifyPropertyPages::GetPages(tagCAUUID *)
{
    return KResult::NotImplemented;
}
