// A part detail page as an editor window's content: the form bound to its
// part's server channel, the part's voice list opened from the bank and
// voice displays, tab requests and remote focus forwarded by the part mixer.
//
// GUI thread only.
#pragma once

#include "addons/partdetail/PartDetail.h"

#include "interfaces/IGenericEditorPluginInterface.h"

#include <map>

class PartDetailAddOn;
class IClientServices;

class PartDetailIEditorExtensions : public PartDetail, public IEditorExtensions
{
    Q_OBJECT
public:
    // caption is not used.
    PartDetailIEditorExtensions(PartDetailAddOn *addOn, QWidget *parent, const char *name, Qt::WindowFlags f,
                                const QString &caption, IClientServices *services);
    ~PartDetailIEditorExtensions() override;

    IMemAPI *memapi() const override { return m_memAPI; }
    // Layers outside 0-15 are ignored; a bound page moves its controls.
    void setLayerNumber(int layer) override;

    // The control remote focus lands on for an address of this page's part,
    // or null.
    QWidget *findWidget(int element, int channel, int param) const;
    static int addressKey(int element, int param) { return (element << 16) + param; }

    void forgetAddOn() { m_addOn = nullptr; }

    // IEditorExtensions.
    KRESULT ppd_save(QVariant *) override { return KResult::Ok; }
    KRESULT ppd_load(const QVariant *) override { return KResult::Ok; }
    KRESULT EX_postInitialize(IMemAPI *api) override;
    KRESULT EX_module(IGenericEditorPluginInterface **out) override;

public slots:
    void openVoiceDialog();
    void guiWindowChanged(int window, int tab, int previous);
    void remoteFocusChanged(int element, int channel, int param);

private:
    std::map<int, QWidget *> m_widgets;
    IClientServices *m_services;
    IMemAPI *m_memAPI = nullptr;
    PartDetailAddOn *m_addOn;
};
