// The common detail page as an editor window's content: the form bound to
// the memory with server channel 0, the arpeggio type list opened from its
// display, tab requests and remote focus forwarded by the part mixer.
//
// GUI thread only.
#pragma once

#include "addons/commondetail/CommonDetail.h"

#include "interfaces/IGenericEditorPluginInterface.h"

#include <map>

class CommonDetailAddOn;
class IClientServices;

class CommonDetailIEditorExtensions : public CommonDetail, public IEditorExtensions
{
    Q_OBJECT
public:
    // caption is not used.
    CommonDetailIEditorExtensions(CommonDetailAddOn *addOn, QWidget *parent, const char *name, Qt::WindowFlags f,
                                  const QString &caption, IClientServices *services);
    ~CommonDetailIEditorExtensions() override;

    IMemAPI *memapi() const override { return m_memAPI; }

    // The control remote focus lands on for an address, or null.
    QWidget *findWidget(int element, int channel, int param) const;
    static int addressKey(int element, int channel, int param) { return (element << 16) + (channel << 8) + param; }

    // The add-on went away before the window: nothing to tell it any more.
    void forgetAddOn() { m_addOn = nullptr; }

    // IEditorExtensions.
    KRESULT ppd_save(QVariant *) override { return KResult::Ok; }
    KRESULT ppd_load(const QVariant *) override { return KResult::Ok; }
    KRESULT EX_postInitialize(IMemAPI *api) override;
    KRESULT EX_module(IGenericEditorPluginInterface **out) override;

public slots:
    void openArpDialog();
    void guiWindowChanged(int window, int tab, int previous);
    void remoteFocusChanged(int element, int channel, int param);

protected:
    SelectorLists *selectorLists() const override;

private:
    std::map<int, QWidget *> m_widgets;
    IClientServices *m_services;
    IMemAPI *m_memAPI = nullptr;
    CommonDetailAddOn *m_addOn;
};
