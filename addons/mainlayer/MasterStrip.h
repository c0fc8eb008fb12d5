// The part mixer's master strip: master volume, four master EQ gains, the
// master effect switch and the reverb, chorus and master effect type
// selectors. MasterStrip is the form; MasterStripEx is what the page places.
//
// GUI thread only.
#pragma once

#include "addons/common/SelectorChoices.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <cstdint>

class CDial_KELVA;
class CSimpleNotifier_KELVA;
typedef CSimpleNotifier_KELVA CSimpleNotifier;
class CFader_KELVA;
class COnOffButton_KELVA;
class CPopup_KELVA;
class IMemAPI;
class QFrame;

class MasterStrip : public QWidget
{
    Q_OBJECT
public:
    explicit MasterStrip(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags flags = {});
    ~MasterStrip() override;

    QFrame *BackGround;
    COnOffButton_KELVA *DetailButton;
    CDial_KELVA *MasterEqHiMidDial;
    CDial_KELVA *MasterEqHiDial;
    COnOffButton_KELVA *MasterEffectButton;
    CFader_KELVA *MasterFader;
    CPopup_KELVA *ChorusType_2;
    CPopup_KELVA *ChorusType;
    CPopup_KELVA *ReverbType;
    CDial_KELVA *MasterEqLowDial;
    CDial_KELVA *MasterEqLowMidDial;

    virtual uint32_t getCollapsible() const;
    virtual QList<QWidget *> getLayerList() const;
    virtual IMemAPI *memapi() const;
    virtual void setUILayer(QWidget *w, bool collapsible);
    virtual void modifyOverride();
    // Stores the memory API and announces the document's name again.
    virtual void setMemAPI(IMemAPI *api);

public slots:
    virtual void openDetail();
    // Fills every selector of the strip with the display texts of its
    // parameter's values, then shows the current value.
    virtual void initComboBoxesFromMemAPI();

protected slots:
    virtual void languageChange();

signals:
    void openMasterDetail();

private slots:
    // A selector's parameter changed: a value without a name of its own
    // joins the selector's list, so the selector shows what the memory holds.
    void selectorValueChanged(int value, CSimpleNotifier *notifier);

private:
    void fillSelector(CPopup_KELVA *popup, int mustList);

protected:
    IMemAPI *m_memapi = nullptr;
    QList<CSimpleNotifier_KELVA *> m_selectorNotifiers;
    // The named values of each selector, in value order.
    QHash<CPopup_KELVA *, SelectorChoices::Choices> m_namedValues;
    uint32_t m_collapsible = 0;
    QList<QWidget *> m_layers;
};

class MasterStripEx : public MasterStrip
{
    Q_OBJECT
public:
    explicit MasterStripEx(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags flags = {})
        : MasterStrip(parent, name, flags)
    {
    }

protected slots:
    void languageChange() override {}
};
