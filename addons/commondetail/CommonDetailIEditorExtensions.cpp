/*
 * Binds the common detail form to a memory and to the host's services. EX_postInitialize takes the
 * memory once per distinct pointer, fills the selectors and then maps every bound control by
 * address for findWidget. Selector lists come from the add-on's cache while the add-on lives. A
 * click on the arpeggio display opens editor 10 of the dialogs add-on.
 */
#include "addons/commondetail/CommonDetailIEditorExtensions.h"

#include "addons/commondetail/CommonDetailAddOn.h"

#include "addons/common/DetailPageBase.h"
#include "interfaces/AddOnIdentifiers.h"
#include "interfaces/IClientServices.h"
#include "interfaces/IMemAPI.h"

CommonDetailIEditorExtensions::CommonDetailIEditorExtensions(CommonDetailAddOn *addOn, QWidget *parent,
                                                             const char *name, Qt::WindowFlags f, const QString &,
                                                             IClientServices *services)
    : CommonDetail(parent, name, f), m_services(services), m_addOn(addOn)
{
    connect(this, &CommonDetail::arpClick, this, &CommonDetailIEditorExtensions::openArpDialog);
}

CommonDetailIEditorExtensions::~CommonDetailIEditorExtensions()
{
    if (m_addOn)
        m_addOn->pageDestroyed(this);
}

KRESULT CommonDetailIEditorExtensions::EX_postInitialize(IMemAPI *api)
{
    // A repeated call with the same memory does nothing. A null memory is stored, and nothing is
    // rebound.
    if (api == m_memAPI)
        return KResult::Ok;
    m_memAPI = api;
    if (!api)
        return KResult::Ok;
    // The server channel is assigned before the selectors read values from the memory.
    api->MAPI_assignServer(this, 0);
    initComboBoxesFromMemAPI();
    // Keys pack the address; for example element 1, channel 2, param 3 gives 65536 + 512 + 3 =
    // 66051.
    m_widgets = DetailPage::boundControls(*this, [](const auto &a) { return addressKey(a.element, a.channel, a.param); });
    return KResult::Ok;
}

KRESULT CommonDetailIEditorExtensions::EX_module(IGenericEditorPluginInterface **out)
{
    // Fails once the add-on has gone, since there is no module left to return.
    if (!out || !m_addOn)
        return KResult::Fail;
    *out = m_addOn;
    return KResult::Ok;
}

SelectorLists *CommonDetailIEditorExtensions::selectorLists() const
{
    return m_addOn ? &m_addOn->selectorLists() : nullptr;
}

QWidget *CommonDetailIEditorExtensions::findWidget(int element, int channel, int param) const
{
    const auto it = m_widgets.find(addressKey(element, channel, param));
    return it == m_widgets.end() ? nullptr : it->second;
}

void CommonDetailIEditorExtensions::openArpDialog()
{
    if (!m_services)
        return;
    // Opens nothing while the dialogs add-on is not installed.
    QWidget *window = nullptr;
    // The opened window is not used here.
    m_services->CS_openEditor(AddOnIds::quuid(AddOnIds::DialogsAddOn), 10, &window, nullptr, true);
}

void CommonDetailIEditorExtensions::guiWindowChanged(int, int tab, int)
{
    // Only the tab argument is used; the window and previous values are ignored.
    selectTab(tab);
}

void CommonDetailIEditorExtensions::remoteFocusChanged(int element, int channel, int param)
{
    if (m_services)
        DetailPage::followRemoteFocus(*this, element, channel, param);
}
