// The component's ISpecifyPropertyPages: names the property page the host
// makes through the factory to show the editor.

#pragma once

#include "genericeditor/TComFrame.h"
#include "interfaces/HostProtocol.h"

class CompIMPInitialise_KELVA;

class CompISpecifyPropertyPages : public TComObject<ISpecifyPropertyPages, &IID_ISpecifyPropertyPages>
{
public:
    // outer: the component (not counted).
    explicit CompISpecifyPropertyPages(CompIMPInitialise_KELVA *outer);

    KRESULT GetPages(tagCAUUID *pages) override;

private:
    ~CompISpecifyPropertyPages() override = default;
    void destroyFrame() override { delete this; }
};
