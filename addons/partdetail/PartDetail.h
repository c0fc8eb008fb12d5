// The part detail form: seven tab pages (general, note and velocity, pitch,
// amplitude envelope, filter, part EQ, receive switches) of one part, whose
// controls the detail page builder places from PartDetailPageTable. The form
// shows the part's bank and voice names and hides the controls (with their
// captions) of parameters the memory says are not shown, checking again
// whenever the part's voice changes.
//
// GUI thread only.
#pragma once

#include "addons/common/DetailPageBuilder.h"

#include <QWidget>

class CSimpleNotifier_KELVA;
class COnOffButton_KELVA;
class IMemAPI;
class QFrame;
class QLabel;
class QStackedWidget;

class PartDetail : public QWidget, protected DetailPageBuilder::Hooks
{
    Q_OBJECT
public:
    static const int TabCount = 7;

    explicit PartDetail(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags f = {});
    ~PartDetail() override;

    // Switches tab button n on and the others off; raises page n (0-6).
    virtual void selectTab(int n);
    // Resets the page state and builds the tab pages (end of the constructor).
    virtual void init();
    // The bound memory; none in the form itself.
    virtual IMemAPI *memapi() const { return nullptr; }
    // Shows part layer + 1 and keeps the layer (0-15).
    virtual void setLayerNumber(int layer);
    int layerNumber() const { return m_layer; }

    QFrame *MainFrame = nullptr;
    QStackedWidget *TabPages = nullptr;
    QWidget *Pages[TabCount] = {};
    QFrame *Frames[TabCount] = {};
    QFrame *HeaderFrame = nullptr;
    QLabel *PartNumber = nullptr;
    COnOffButton_KELVA *Tabs[TabCount] = {};

public slots:
    virtual void tab0();
    virtual void tab1();
    virtual void tab2();
    virtual void tab3();
    virtual void tab4();
    virtual void tab5();
    virtual void tab6();
    virtual void connectMemAPI(IMemAPI *api);
    virtual void voicesChanged(int);
    virtual void languageChange();

signals:
    void bankTextChanged(const QString &);
    void voiceTextChanged(const QString &);
    void voiceClick();

protected:
    void hotspotCreated(DetailPageBuilder::Control control, CHotspotLabel_KELVA *label) override;

    CSimpleNotifier_KELVA *m_bankMSB = nullptr;
    int m_layer = 0;
    CSimpleNotifier_KELVA *m_bankLSB = nullptr;
    CSimpleNotifier_KELVA *m_program = nullptr;
};

namespace PartDetailStyle {
// The part page's kind numbers.
DetailPageBuilder::Control control(uint32_t kind);
const DetailPageBuilder::Style &style();
} // namespace PartDetailStyle
