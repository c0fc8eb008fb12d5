/*
 * Binds a part detail form to the host. EX_postInitialize receives the memory API, connects the
 * form's notifiers, assigns the page as server for its layer, and indexes its bound controls by
 * element and parameter for findWidget. Clicks on the bank or voice display open the dialogs
 * add-on's voice list for the part. Tab requests go to selectTab and remote-focus requests to the
 * shared focus helper.
 */
#include "addons/partdetail/PartDetailIEditorExtensions.h"

#include "addons/partdetail/PartDetailAddOn.h"

#include "addons/common/DetailPageBase.h"
#include "interfaces/AddOnIdentifiers.h"
#include "interfaces/IClientServices.h"
#include "interfaces/IMemAPI.h"

namespace {
// The dialogs add-on's voice list of part 1; part n is this plus n - 1.
constexpr int kVoiceListEditor = 17;
} // namespace

PartDetailIEditorExtensions::PartDetailIEditorExtensions(PartDetailAddOn *addOn, QWidget *parent, const char *name,
                                                         Qt::WindowFlags f, const QString &,
                                                         IClientServices *services)
    : PartDetail(parent, name, f), m_services(services), m_addOn(addOn)
{
    connect(this, &PartDetail::voiceClick, this, &PartDetailIEditorExtensions::openVoiceDialog);
}

// Skipped once the add-on has gone first and called forgetAddOn.
PartDetailIEditorExtensions::~PartDetailIEditorExtensions()
{
    if (m_addOn)
        m_addOn->pageDestroyed(this);
}

// A bound page registers as server for its new layer. m_widgets needs no rebuild, because its keys
// carry no channel.
void PartDetailIEditorExtensions::setLayerNumber(int layer)
{
    if (layer < 0 || layer > 15)
        return;
    PartDetail::setLayerNumber(layer);
    if (m_memAPI)
        m_memAPI->MAPI_assignServer(this, layer);
}

// m_memAPI is set before connectMemAPI, which does nothing while memapi() is null. Keys put the
// element above the parameter: element 55, param 30 gives 55 × 65536 + 30 = 3604510. findWidget
// compares the channel with the current layer instead.
KRESULT PartDetailIEditorExtensions::EX_postInitialize(IMemAPI *api)
{
    if (api == m_memAPI)
        return KResult::Ok;
    m_memAPI = api;
    if (!api)
        return KResult::Ok;
    connectMemAPI(api);
    api->MAPI_assignServer(this, layerNumber());
    m_widgets = DetailPage::boundControls(*this, [](const auto &a) { return addressKey(a.element, a.param); });
    return KResult::Ok;
}

KRESULT PartDetailIEditorExtensions::EX_module(IGenericEditorPluginInterface **out)
{
    if (!out || !m_addOn)
        return KResult::Fail;
    *out = m_addOn;
    return KResult::Ok;
}

QWidget *PartDetailIEditorExtensions::findWidget(int element, int channel, int param) const
{
    if (channel != layerNumber())
        return nullptr;
    const auto it = m_widgets.find(addressKey(element, param));
    return it == m_widgets.end() ? nullptr : it->second;
}

void PartDetailIEditorExtensions::openVoiceDialog()
{
    if (!m_services)
        return;
    // Opens nothing while the dialogs add-on is not installed.
    QWidget *window = nullptr;
    // For example, part 4 (layer 3) opens dialogs editor 17 + 3 = 20.
    m_services->CS_openEditor(AddOnIds::quuid(AddOnIds::DialogsAddOn), kVoiceListEditor + layerNumber(), &window,
                              nullptr, true);
}

void PartDetailIEditorExtensions::guiWindowChanged(int, int tab, int)
{
    selectTab(tab);
}

void PartDetailIEditorExtensions::remoteFocusChanged(int element, int channel, int param)
{
    if (m_services)
        DetailPage::followRemoteFocus(*this, element, channel, param);
}
