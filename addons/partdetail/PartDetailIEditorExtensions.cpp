#include "addons/partdetail/PartDetailIEditorExtensions.h"

#include "addons/partdetail/PartDetailAddOn.h"

#include "interfaces/AddOnIdentifiers.h"
#include "interfaces/IClientServices.h"
#include "interfaces/IMemAPI.h"
#include "memapi/TMemProxy_KELVA.h"
#include "widgets/CTextSlider_KELVA.h"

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

PartDetailIEditorExtensions::~PartDetailIEditorExtensions()
{
    if (m_addOn)
        m_addOn->pageDestroyed(this);
}

void PartDetailIEditorExtensions::setLayerNumber(int layer)
{
    if (layer < 0 || layer > 15)
        return;
    PartDetail::setLayerNumber(layer);
    if (m_memAPI)
        m_memAPI->MAPI_assignServer(this, layer);
}

KRESULT PartDetailIEditorExtensions::EX_postInitialize(IMemAPI *api)
{
    if (api == m_memAPI)
        return KResult::Ok;
    m_memAPI = api;
    if (!api)
        return KResult::Ok;
    connectMemAPI(api);
    api->MAPI_assignServer(this, layerNumber());
    m_widgets.clear();
    for (QWidget *w : findChildren<QWidget *>()) {
        auto *proxy = dynamic_cast<TMemProxy_KELVA *>(w);
        if (!proxy || !proxy->memAPIReady() || qobject_cast<CTextSlider_KELVA *>(w))
            continue;
        m_widgets.emplace(addressKey(proxy->m_address.element, proxy->m_address.param), w);
    }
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
    m_services->CS_openEditor(AddOnIds::quuid(AddOnIds::DialogsAddOn), kVoiceListEditor + layerNumber(), &window,
                              nullptr, true);
}

void PartDetailIEditorExtensions::guiWindowChanged(int, int tab, int)
{
    selectTab(tab);
}

void PartDetailIEditorExtensions::remoteFocusChanged(int element, int channel, int param)
{
    if (!m_services)
        return;
    if (auto *proxy = dynamic_cast<TMemProxy_KELVA *>(focusWidget())) {
        const auto &a = proxy->m_address;
        if (a.element == element && a.channel == channel && a.param == param)
            return;
    }
    if (QWidget *w = findWidget(element, channel, param))
        w->setFocus();
}
