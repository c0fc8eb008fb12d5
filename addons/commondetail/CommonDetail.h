// The common detail form: seven tab pages (arpeggiator, reverb, chorus,
// master EQ, master effect, insertion switches, controller numbers) whose
// controls the detail page builder places from CommonDetailPageTable. The
// form names its effect parameters after the current effect type, hides the
// ones the type lacks, shows the arpeggio type as a preset or user name and
// keeps the displays that depend on other parameters current.
//
// GUI thread only.
#pragma once

#include "addons/common/DetailPageBuilder.h"
#include "addons/common/SelectorChoices.h"

#include "memapi/CSimpleNotifier_KELVA.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class CDial_KELVA;
class COnOffButton_KELVA;
class CPopup_KELVA;
class CTextSlider_KELVA;
class IMemAPI;
class QFrame;
class QLineEdit;
class QStackedWidget;

// The choices of the selectors, per memory and parameter. Listing an effect
// type asks the memory for the texts of 16384 values; the lists do not change
// while a memory lives, so a window opened again reuses them.
class SelectorLists
{
public:
    using Choices = SelectorChoices::Choices;
    const Choices *find(const IMemAPI *api, int element, int channel, int param) const
    {
        const auto it = m_lists.constFind(key(api, element, channel, param));
        return it == m_lists.constEnd() ? nullptr : &it.value();
    }
    void insert(const IMemAPI *api, int element, int channel, int param, const Choices &choices)
    {
        m_lists.insert(key(api, element, channel, param), choices);
    }

private:
    static QString key(const IMemAPI *api, int element, int channel, int param)
    {
        return QStringLiteral("%1/%2/%3/%4").arg(quintptr(api)).arg(element).arg(channel).arg(param);
    }
    QHash<QString, Choices> m_lists;
};

class CommonDetail : public QWidget, protected DetailPageBuilder::Hooks
{
    Q_OBJECT
public:
    static const int TabCount = 8;  // "Tab7" and its page stay hidden
    static const int PageCount = 7; // the tab pages the table fills
    static const int NameLength = 10;

    explicit CommonDetail(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags f = {});
    ~CommonDetail() override;

    // Switches tab button n on and buttons 0-6 off; raises page n (0-6).
    virtual void selectTab(int n);
    // Resets the page state and builds the tab pages (end of the constructor).
    virtual void init();
    // The bound memory; none in the form itself.
    virtual IMemAPI *memapi() const { return nullptr; }

    // The form's widgets.
    QFrame *MainFrame = nullptr;
    QStackedWidget *TabPages = nullptr;
    QWidget *Pages[TabCount] = {};
    QFrame *Frames[TabCount] = {};
    QFrame *HeaderFrame = nullptr;
    COnOffButton_KELVA *Tabs[TabCount] = {};

    // The controls the page refers to after building.
    QLineEdit *nameEditor() const { return m_nameEditor; }
    CTextSlider_KELVA *eqFreq1Slider() const { return m_eqFreq1Slider; }
    CDial_KELVA *eqFreq1Knob() const { return m_eqFreq1Knob; }
    COnOffButton_KELVA *arpSwitch() const { return m_arpSwitch; }
    QString multiName() const { return m_multiName; }

    // The column count of a selector listing count entries: about 30 a column.
    static int columnsFor(int count);

public slots:
    virtual void tab0();
    virtual void tab1();
    virtual void tab2();
    virtual void tab3();
    virtual void tab4();
    virtual void tab5();
    virtual void tab6();
    virtual void tab7();
    virtual void comboSelection(int);
    virtual void updateParameterNames(QWidget *frame);
    virtual void initComboBoxesFromMemAPI();
    virtual void connectMemAPI();
    virtual void arpChanged(int);
    virtual void commonNameChanged(int);
    virtual void commonNameEnterPressed();
    virtual void OnEQShape1Changed(int);
    virtual void OnPartArpSwChanged(int);
    virtual void languageChange();
    // A selector's parameter changed: a value its list lacks (one without a
    // name of its own) is added, so the selector never shows a stale choice.
    void selectorValueChanged(int value, CSimpleNotifier *notifier);

signals:
    void arpClick();
    void arpTextChanged(const QString &);
    void nameTextChanged(const QString &);

protected:
    // Builder hooks.
    void hotspotCreated(DetailPageBuilder::Control control, CHotspotLabel_KELVA *label) override;
    void selectorCreated(const DetailPageCell &cell, CPopup_KELVA *popup) override;
    void knobPairCreated(const DetailPageCell &cell, CTextSlider_KELVA *slider, CDial_KELVA *knob) override;
    void onOffCreated(const DetailPageCell &cell, COnOffButton_KELVA *button) override;
    void nameEditorCreated(QLineEdit *editor) override;

    // The labels of a selector: only the values that have a display text of
    // their own, in value order, each with its offset from the minimum.
    void fillSelector(IMemAPI *api, CPopup_KELVA *popup);
    // Where the selectors' choices are kept between windows; none in the form.
    virtual SelectorLists *selectorLists() const { return nullptr; }

    // Never created in this editor: the multi name stays dormant, and
    // commonNameChanged / commonNameEnterPressed skip the missing ones.
    CSimpleNotifier_KELVA *m_nameChars[NameLength] = {};
    CSimpleNotifier_KELVA *m_arpType = nullptr;
    QLineEdit *m_nameEditor = nullptr;
    CSimpleNotifier_KELVA *m_eqShape = nullptr;
    QList<CSimpleNotifier_KELVA *> m_selectorValues;
    CSimpleNotifier_KELVA *m_partArpSw[16] = {};
    CTextSlider_KELVA *m_eqFreq1Slider = nullptr;
    CDial_KELVA *m_eqFreq1Knob = nullptr;
    COnOffButton_KELVA *m_arpSwitch = nullptr;
    QString m_multiName;
};

namespace CommonDetailStyle {
// The common page's kind numbers.
DetailPageBuilder::Control control(uint32_t kind);
const DetailPageBuilder::Style &style();
} // namespace CommonDetailStyle
