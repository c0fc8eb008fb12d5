/*
 * Answers the host with a one-element list, allocated here with malloc, that names the page's
 * class identifier.
 */
#include "genericeditor/CompISpecifyPropertyPages.h"

#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/CompIPropertyPage_KELVA.h"

#include <cstdlib>

CompISpecifyPropertyPages::CompISpecifyPropertyPages(CompIMPInitialise_KELVA *outer)
    : TComObject(static_cast<IMPInitialise *>(outer), outer)
{
}

KRESULT CompISpecifyPropertyPages::GetPages(tagCAUUID *pages)
{
    if (!pages)
        return KResult::OutOfMemory;
    // The count stays 0 until the allocation succeeds, so a failure leaves an empty list.
    pages->cElems = 0;
    pages->reserved = 0;
    pages->pElems = static_cast<K_GUID *>(std::malloc(sizeof(K_GUID)));
    if (!pages->pElems)
        return KResult::OutOfMemory;
    pages->cElems = 1;
    pages->pElems[0] = CompIPropertyPage_KELVA::guid;
    return KResult::Ok;
}
