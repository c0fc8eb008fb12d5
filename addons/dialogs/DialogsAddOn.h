// The dialogs add-on: its fifty editor ids (about box, transfer and setup
// dialogs, lists, toolbar, file actions, the close command, the auditions)
// and the work it does for the whole editor when the component connects:
// its images, the knobs' drag mode and the stored port choices.
#pragma once

#include "addons/common/AddOnFrame.h"
#include "interfaces/AddOnIdentifiers.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <atomic>

class IMemAPI;
class IClientServices;

namespace DialogsIds {
constexpr int Manual = 1, About = 2, ReceiveVoice = 3, ReceiveMulti = 4, Setup = 5, TransmitVoice = 6,
              TransmitMulti = 7, VoiceListCategory = 8, PresetReceive = 9, ArpSelect = 10, Toolbar = 11,
              New = 12, Open = 13, Import = 14, Save = 15, Close = 16, FirstPartVoice = 17, LastPartVoice = 32,
              SaveAs = 33, AuditionEditBuffer = 34, Nothing = 35, AuditionStored = 36, Store = 37,
              DrumKeyWave = 38, NormalPhrase = 39, DrumPhrase = 40, PluginPhrase = 41, FirstElementWave = 42,
              LastElementWave = 45, FirstArpSwitch = 46, LastArpSwitch = 50;
constexpr int Count = 50;
} // namespace DialogsIds

class DialogsAddOn : public AddOnFrame
{
public:
    static QUuid guid() { return AddOnIds::quuid(AddOnIds::DialogsAddOn); }

    DialogsAddOn();

    // Host or GUI thread, once: the images, the knobs' drag mode, the stored
    // port choices. Touches no widget. Ok.
    KRESULT GP_initialize(IMemAPI *memory, IClientServices *services) override;
    // 0: the toolbar opens; 1: the toolbar leaves the main window's event
    // filters; 2: the preset voice offer 250 ms later. Ok for every code.
    KRESULT GP_uiEvent(unsigned int code) override;
    int GP_editorCount(KRESULT *error) override;
    // A record for every id, also outside 1..50 (no title there).
    TGP_Information *GP_inforamtion(int editorId, KRESULT *error) override;
    KRESULT GP_releaseInformation(TGP_Information *record) override;
    // The window for a dialog id (the component runs and deletes it), null
    // for the commands, which run here.
    QWidget *GP_create(int editorId, KRESULT *error) override;
    IEditorExtensions *GP_extension(QWidget *window, KRESULT *error) override;

    // GUI thread: opens editor 9, the preset voice receive offer.
    KRESULT do_openPRESETRECEIVEDIALOG() const;

    IMemAPI *memapi() const { return m_memapi; }
    IClientServices *clientServices() const { return m_cs; }
    QWidget *toolbar() const { return m_toolbar.data(); }

    // The pauses before a file action runs (50 ms) and before the preset
    // voice offer (250 ms); the tests shorten them.
    static void setFileActionDelay(int ms);
    static void setPresetOfferDelay(int ms);

protected:
    ~DialogsAddOn() override;

private:
    QWidget *mainWindow() const;

    IClientServices *m_cs = nullptr;
    QPointer<QWidget> m_toolbar;
    IMemAPI *m_memapi = nullptr;
    // The pending preset offer: it must not outlive the add-on.
    QPointer<QObject> m_helper;
};

// Opens the preset voice offer from the event loop, then goes.
class DialogsAddOnHelper : public QObject
{
    Q_OBJECT
public:
    explicit DialogsAddOnHelper(DialogsAddOn *addOn) : m_addOn(addOn) {}
    void forget() { m_addOn = nullptr; }

public slots:
    void performAction();

private:
    std::atomic<DialogsAddOn *> m_addOn;
};
