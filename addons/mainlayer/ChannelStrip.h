// One part's strip of the part mixer: level, pan, effect sends, three EQ
// gains, solo, mute and insertion switches, and the part's voice and
// category names. ChannelStrip is the form; ChannelStripEx is what the page
// places (it keeps the texts the form set while it was built).
//
// GUI thread only.
#pragma once

#include <QList>
#include <QWidget>

#include <cstdint>

class CDial_KELVA;
class CFader_KELVA;
class CHotspotLabel_KELVA;
class COnOffButton_KELVA;
class CPixmapSwitcher_KELVA;
class CSimpleNotifier_KELVA;
class IMemAPI;
class QFrame;
class QLabel;

class ChannelStrip : public QWidget
{
    Q_OBJECT
public:
    explicit ChannelStrip(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags flags = {});
    ~ChannelStrip() override;

    QFrame *wholeStrip;
    CPixmapSwitcher_KELVA *ChannelVoiceBackGround;
    CHotspotLabel_KELVA *ChVoiceName;
    CHotspotLabel_KELVA *ChBankName;
    QLabel *ChPartNumber;
    COnOffButton_KELVA *DetailButton;
    CFader_KELVA *ChannelFader;
    CDial_KELVA *ChPan;
    COnOffButton_KELVA *SoloButton;
    COnOffButton_KELVA *MuteButton;
    CDial_KELVA *ChEffCho;
    CDial_KELVA *ChEffRev;
    COnOffButton_KELVA *InsertionButton;
    CDial_KELVA *ChEqMid;
    CDial_KELVA *ChEqHi;
    CDial_KELVA *ChEqLow;

    // Generic strip operations; nothing in the editor calls them.
    virtual uint32_t getCollapsible() const;
    virtual QList<QWidget *> getLayerList() const;
    virtual IMemAPI *memapi() const;
    virtual void setUILayer(QWidget *w, bool collapsible);
    virtual void modifyOverride();

    // The part this strip edits, 0 to 15.
    void setLayerNumber(int layer);
    int layerNumber() const { return m_layer; }

    // The notifiers of the voice display (null until bound).
    CSimpleNotifier_KELVA *programNotifier() const { return m_program; }
    CSimpleNotifier_KELVA *bankLSBNotifier() const { return m_bankLSB; }
    CSimpleNotifier_KELVA *bankMSBNotifier() const { return m_bankMSB; }

public slots:
    virtual void openDetail();
    // Binds the voice display: three always-updating notifiers on the
    // part's program and bank select, then shows the names once.
    virtual void connectMemAPI(IMemAPI *api);
    // Shows the part's short voice name and its category.
    virtual void voicesChanged(int);
    virtual void openVoice();

protected slots:
    virtual void languageChange();

signals:
    void openPartDetail(int);
    void openVoiceDialog(int);

protected:
    CSimpleNotifier_KELVA *m_bankMSB = nullptr;
    CSimpleNotifier_KELVA *m_bankLSB = nullptr;
    CSimpleNotifier_KELVA *m_program = nullptr;
    IMemAPI *m_memapi = nullptr;
    QList<QWidget *> m_layers;
    uint32_t m_collapsible = 0;
    int m_layer = 0;
};

class ChannelStripEx : public ChannelStrip
{
    Q_OBJECT
public:
    explicit ChannelStripEx(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags flags = {})
        : ChannelStrip(parent, name, flags)
    {
    }

protected slots:
    // The texts and addresses set while the form was built stay.
    void languageChange() override {}
};
