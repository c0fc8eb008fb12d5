// The part mixer add-on: one editor, the mixer window, opened with the
// default editors and kept (closing it only hides it). It caches the one
// window it built and focuses it instead of building another.
//
// GP_initialize and GP_uiEvent may come on a host thread; everything else
// on the GUI thread.
#pragma once

#include "addons/common/AddOnFrame.h"
#include "addons/common/TZantorScrollView.h"
#include "interfaces/AddOnIdentifiers.h"

#include <QPointer>

class LayerIEditorExtensions;

class LayerAddOn : public AddOnFrame
{
public:
    static constexpr K_GUID guid = AddOnIds::LayerAddOn;
    // The resource folder of the add-on's images.
    static const char kImageCollection[];

    LayerAddOn() = default;

    KRESULT GP_initialize(IMemAPI *memory, IClientServices *services) override;
    KRESULT GP_uiEvent(unsigned int) override { return KResult::Ok; }
    int GP_editorCount(KRESULT *error) override;
    TGP_Information *GP_inforamtion(int editorId, KRESULT *error) override;
    QWidget *GP_create(int subId, KRESULT *error) override;
    IEditorExtensions *GP_extension(QWidget *window, KRESULT *error) override;

    IClientServices *clientServices() const { return m_services; }
    // The window this add-on built while it exists, else null.
    TZantorScrollView<LayerAddOn> *cachedWindow() const { return m_window.data(); }
    // The page of the cached window is being destroyed.
    void windowGone(LayerIEditorExtensions *page);

protected:
    ~LayerAddOn() override;

private:
    IClientServices *m_services = nullptr;
    QPointer<TZantorScrollView<LayerAddOn>> m_window;
    LayerIEditorExtensions *m_page = nullptr;
};
