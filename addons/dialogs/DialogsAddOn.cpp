/*
 * Connects the dialogs add-on to the component, which creates it through kelva_factory.
 * GP_initialize registers the images, sets the dial mode from the settings and refreshes the
 * ports. GP_inforamtion builds one heap record per editor id, from the menu table or from fallback
 * titles. GP_create turns an id into a wrapped dialog window, or runs a command and returns null.
 * UI event 2 makes a helper on the GUI thread that opens the preset receive editor after a delay;
 * the destructor cuts that helper off so it cannot call back into a deleted add-on.
 */
#include "addons/dialogs/DialogsAddOn.h"

#include "addons/dialogs/DialogsIEditorExtensions.h"
#include "addons/dialogs/DialogsImages.h"
#include "console/service/SettingsKeys.h"
#include "interfaces/EditorBundle.h"
#include "interfaces/IClientServices.h"
#include "interfaces/IMemAPI.h"
#include "utilities/HelpLauncher.h"
#include "widgets/CDial_KELVA.h"

#include "addons/dialogs/AboutDialog.h"
#include "addons/dialogs/FileIEditorExtensions.h"
#include "addons/dialogs/ListSelectIEditorExtensions.h"
#include "addons/dialogs/ToolbarIEditorExtensions.h"
#include "addons/dialogs/VoiceListCategory.h"

// The transfer, setup, voice list and store dialogs join as they land.
#if __has_include("addons/dialogs/ReceiveDialog.h")
#include "addons/dialogs/ReceiveDialog.h"
// Defined only when its header can be included; GP_create compiles the ReceiveVoice case only
// under it, and otherwise id 3 reaches the end of GP_create and returns null.
#define KELVA_HAS_RECEIVEDIALOG 1
#endif
#if __has_include("addons/dialogs/ReceivingDialog.h")
#include "addons/dialogs/ReceivingDialog.h"
#define KELVA_HAS_RECEIVINGDIALOG 1
#endif
#if __has_include("addons/dialogs/PresetReceiveDialog.h")
#include "addons/dialogs/PresetReceiveDialog.h"
#define KELVA_HAS_PRESETRECEIVEDIALOG 1
#endif
#if __has_include("addons/dialogs/TransmitDialog.h")
#include "addons/dialogs/TransmitDialog.h"
#define KELVA_HAS_TRANSMITDIALOG 1
#endif
#if __has_include("addons/dialogs/TransmittingDialog.h")
#include "addons/dialogs/TransmitProgressIEditorExtensions.h"
#include "addons/dialogs/TransmittingDialog.h"
#define KELVA_HAS_TRANSMITTINGDIALOG 1
#endif
#if __has_include("addons/dialogs/SetupDialog.h")
#include "addons/dialogs/SetupDialog.h"
#define KELVA_HAS_SETUPDIALOG 1
#endif
#if __has_include("addons/dialogs/VoiceList.h")
#include "addons/dialogs/VoiceList.h"
#define KELVA_HAS_VOICELIST 1
#endif
#if __has_include("addons/dialogs/StoreDialog.h")
#include "addons/dialogs/StoreDialog.h"
#define KELVA_HAS_STOREDIALOG 1
#endif

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

// Atomic, so the static setters and the reads in GP_create and in the queued lambda share it
// without a lock.
std::atomic<int> g_fileActionDelay{50};
// The preset voice offer comes a moment after the saved windows reopened.
std::atomic<int> g_presetOfferDelay{250};

// False when no application object exists, so the destructor then takes the deleteLater path.
bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Every plain dialog goes through here, so each one gets the add-on as its module and the add-on's
// client services for its Setup button.
template <class T>
QWidget *makeDialog(DialogsAddOn *addOn, QWidget *parent, const char *name = nullptr)
{
    return new DialogsIEditorExtensions<T>(addOn, addOn->clientServices(), parent, name);
}

// One menu entry of the table.
struct MenuRow
{
    int id;
    // Index for menuOf: 0 Help, 1 Setup, any other value File.
    int menu; // 0 Help, 1 Setup, 2 File
    // Order inside the menu, which differs from table order: in Setup, Setup is 0, Transmit Multi
    // 1, Receive Multi 2, Transmit Voice 3, Receive Voice 4.
    int position;
    int commandId;
    const char *name;
    const char *text;
    const char *accelerator;
};

// Sorted by id and searched linearly by GP_inforamtion; each id appears once, so the first match
// is the only one. Ids missing here fall through to plainTitle.
constexpr MenuRow kMenuRows[] = {
    {DialogsIds::Manual, 0, 0, 1150, "Manual", "&Manual...", "F1"},
    {DialogsIds::About, 0, 1, 1151, "About", "&About...", ""},
    {DialogsIds::ReceiveVoice, 1, 4, 1111, "ReceiveVoice", "Receive Voice Bulk", ""},
    {DialogsIds::ReceiveMulti, 1, 2, 1109, "Receive Multi", "Receive Multi Bulk", "Ctrl+R"},
    {DialogsIds::Setup, 1, 0, 1107, "Setup", "Set&up...", ""},
    {DialogsIds::TransmitVoice, 1, 3, 1110, "TransmitVoice", "Transmit Voice Bulk...", ""},
    {DialogsIds::TransmitMulti, 1, 1, 1108, "Transmit Multi", "Transmit Multi Bulk", "Ctrl+T"},
    {DialogsIds::New, 2, 1, 1113, "New", "&New", "Ctrl+N"},
    {DialogsIds::Open, 2, 2, 1114, "Open", "&Open...", "Ctrl+O"},
    {DialogsIds::Import, 2, 3, 1115, "Import", "&Import Voice...", "Ctrl+I"},
    {DialogsIds::Save, 2, 4, 1116, "Save", "&Save", "Ctrl+S"},
    {DialogsIds::SaveAs, 2, 5, 1117, "SaveAs", "Save &As...", ""},
};

// Passes each menu's translated title and two fixed numbers to Menu; every value other than 0 or 1
// yields the File menu.
Menu menuOf(int which)
{
    switch (which) {
    case 0:
        return Menu(AddOnFrame::trMenu("&Help"), 100, 1050);
    case 1:
        return Menu(AddOnFrame::trMenu("&Setup"), 2, 1020);
    default:
        return Menu(AddOnFrame::trMenu("&File"), 1, 1040);
    }
}

// Titles of the ids that have a title but no menu entry.
const char *plainTitle(int id)
{
    // Example: id 43 matches no case, lies in 42..45 and gets "Wave Select"; id 10 gets "Arp
    // Select".
    switch (id) {
    case DialogsIds::VoiceListCategory:
        return "Voice List";
    case DialogsIds::PresetReceive:
        return "Receive Preset Voices";
    case DialogsIds::ArpSelect:
        return "Arp Select";
    case DialogsIds::DrumKeyWave:
        return "Wave Select";
    case DialogsIds::NormalPhrase:
    case DialogsIds::DrumPhrase:
    case DialogsIds::PluginPhrase:
        return "Phrase Select";
    default:
        if (id >= DialogsIds::FirstElementWave && id <= DialogsIds::LastElementWave)
            return "Wave Select";
        // Null makes GP_inforamtion try the Toolbar and Close titles next and otherwise leave the
        // record untitled.
        return nullptr;
    }
}

} // namespace

// ---------------------------------------------------------------- the add-on

DialogsAddOn::DialogsAddOn() = default;

// A preset offer may still be pending. forget() clears its add-on pointer so performAction opens
// nothing. The helper is deleted at once only on the GUI thread it lives on; otherwise deleteLater
// hands that to its event loop. If the helper has already deleted itself, the QPointer is null and
// nothing happens.
DialogsAddOn::~DialogsAddOn()
{
    if (auto *helper = qobject_cast<DialogsAddOnHelper *>(m_helper.data())) {
        helper->forget();
        if (onGuiThread())
            delete helper;
        else
            helper->deleteLater();
    }
}

// Read when GP_create schedules a file action, so it affects only actions created afterwards.
void DialogsAddOn::setFileActionDelay(int ms)
{
    g_fileActionDelay = ms;
}

// Read when the queued lambda starts the timer, so a change made before that moment still counts.
void DialogsAddOn::setPresetOfferDelay(int ms)
{
    g_presetOfferDelay = ms;
}

KRESULT DialogsAddOn::GP_initialize(IMemAPI *memory, IClientServices *services)
{
    // Registered first, so later lookups by name find the add-on's pictures.
    DialogsImages::registerCollection();
    m_memapi = memory;
    m_cs = services;
    CEditorSettings settings;
    // Only a stored 1 selects vertical mode; a missing key reads as the default 0, which selects
    // horizontal.
    CDial_KELVA::setVerticalMode(settings.value(SettingsKey::VerticalDials, 0).toInt() == 1);
    // The ports are refreshed only when both interfaces are given. With a null interface the call
    // still returns Ok.
    if (m_memapi && m_cs) {
        m_cs->CS_updatePortInformation();
        m_memapi->MAPI_setPortsFromPreferences();
    }
    return KResult::Ok;
}

KRESULT DialogsAddOn::GP_uiEvent(unsigned int code)
{
    switch (code) {
    case 0:
        if (m_cs) {
            QWidget *window = nullptr;
            // The component opens editor 11 and so calls GP_create(Toolbar), which returns null
            // while a toolbar still exists.
            m_cs->CS_openEditor(guid(), DialogsIds::Toolbar, &window, nullptr, true);
        }
        break;
    case 1:
        if (m_memapi && m_cs) {
            QWidget *toolbar = nullptr;
            // If the toolbar is not open, toolbar stays null and no filter is removed.
            m_cs->CS_isEditorOpened(guid(), DialogsIds::Toolbar, &toolbar);
            if (QWidget *main = mainWindow(); main && toolbar)
                main->removeEventFilter(toolbar);
        }
        break;
    case 2: {
        // The helper and its timer belong to the GUI thread, whichever thread
        // announces the event.
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            break;
        // A live m_helper means an offer is still pending, so a repeated event 2 schedules
        // nothing. When the helper deletes itself the QPointer clears, and a later event 2
        // schedules again.
        if (m_helper)
            break;
        auto *helper = new DialogsAddOnHelper(this);
        m_helper = helper;
        // The helper was created on this thread, so it may move itself; afterwards its timer and
        // deleteLater run in the GUI event loop.
        if (!onGuiThread())
            helper->moveToThread(app->thread());
        QPointer<DialogsAddOnHelper> guarded(helper);
        // Queued with the helper as context, so the lambda runs on the GUI thread, where the
        // single-shot timer can be started; guarded skips it if the destructor has deleted the
        // helper meanwhile.
        QMetaObject::invokeMethod(
            helper,
            [guarded] {
                if (guarded)
                    QTimer::singleShot(g_presetOfferDelay.load(), guarded.data(), &DialogsAddOnHelper::performAction);
            },
            Qt::QueuedConnection);
        break;
    }
    default:
        break;
    }
    return KResult::Ok;
}

int DialogsAddOn::GP_editorCount(KRESULT *error)
{
    if (error)
        *error = KResult::Ok;
    // Ids run from 1 to 50 with no gaps.
    return DialogsIds::Count;
}

// The record is allocated here and owned by the caller until it is handed to
// GP_releaseInformation. Every id starts with group 2100, position 2100 and the Action flag.
// Example: id 20 lies in 17..32 and returns "Part Voice" with an empty key sequence; id 7 becomes
// Setup entry 1 with Ctrl+T.
TGP_Information *DialogsAddOn::GP_inforamtion(int id, KRESULT *error)
{
    if (error)
        *error = KResult::Ok;
    auto *record = new TGP_Information;
    record->addOnId = guid();
    record->menuGroup = 2100;
    record->itemPosition = 2100;
    record->flags |= TGP_Flags::Action;

    // The part voice range is checked before the table, and the first branch that matches returns
    // the record.
    if (id >= DialogsIds::FirstPartVoice && id <= DialogsIds::LastPartVoice) {
        record->title = new QString(QStringLiteral("Part Voice"));
        record->accelerator = new QKeySequence;
        return record;
    }
    for (const MenuRow &row : kMenuRows) {
        if (row.id != id)
            continue;
        const MenuEntry entry(menuOf(row.menu), row.position, row.commandId, QString::fromLatin1(row.name),
                              trMenu(row.text), trMenu(row.accelerator));
        InitMenuInfo(record, entry.menu, entry);
        if (id == DialogsIds::About)
            record->flags |= TGP_Flags::Separator;
        if (id == DialogsIds::SaveAs)
            record->flags |= TGP_Flags::Quiet;
        return record;
    }
    if (const char *title = plainTitle(id)) {
        record->title = new QString(QString::fromLatin1(title));
    } else if (id == DialogsIds::Toolbar) {
        record->title = new QString(QStringLiteral("Toolbar"));
        // For the toolbar, the Action flag set above is cleared.
        record->flags &= uint8_t(~TGP_Flags::Action);
    } else if (id == DialogsIds::Close) {
        record->title = new QString(QStringLiteral("Close"));
        // Close gets item position 100 in place of 2100.
        record->itemPosition = 100;
        record->flags |= TGP_Flags::Separator | TGP_Flags::Quiet;
    }
    // Ids with no title rule keep the defaults and have no title, for example 34, 35, 36, 37, 46
    // to 50, or 0.
    return record;
}

KRESULT DialogsAddOn::GP_releaseInformation(TGP_Information *record)
{
    return AddOnFrame::GP_releaseInformation(record);
}

QWidget *DialogsAddOn::mainWindow() const
{
    if (!m_memapi)
        return nullptr;
    // The main window is taken to be the parent of the workspace widget. It is null without memory
    // or a workspace, and then the cast at the toolbar case gives null too.
    QWidget *workspace = m_memapi->MAPI_workspace(nullptr);
    return workspace ? workspace->parentWidget() : nullptr;
}

// The parent may be null. Dialog ids return windows that the component runs and deletes. Commands
// (Manual, the file actions and Close) do their work here and return null, so no window opens.
QWidget *DialogsAddOn::GP_create(int id, KRESULT *error)
{
    if (error)
        *error = KResult::Ok;
    QWidget *parent = mainWindow();

    switch (id) {
    case DialogsIds::Manual: {
        QString bundle = QString::fromLatin1(kEditorBundleIdentifier);
        NS_Utilities::ShowHelpDocumentation(trDefault("RX1/RX2 Velkarn"), nullptr, trDefault("Manual.pdf"), &bundle);
        return nullptr;
    }
    case DialogsIds::About:
        return makeDialog<AboutDialog>(this, parent, "About box");
    case DialogsIds::VoiceListCategory:
        return makeDialog<VoiceListCategory>(this, parent);
#ifdef KELVA_HAS_RECEIVEDIALOG
    case DialogsIds::ReceiveVoice:
        return makeDialog<ReceiveDialog>(this, parent);
#endif
#ifdef KELVA_HAS_RECEIVINGDIALOG
    case DialogsIds::ReceiveMulti:
        return makeDialog<ReceivingDialog>(this, parent);
#endif
#ifdef KELVA_HAS_SETUPDIALOG
    case DialogsIds::Setup:
        return makeDialog<SetupDialog>(this, parent);
#endif
#ifdef KELVA_HAS_TRANSMITDIALOG
    case DialogsIds::TransmitVoice:
        return makeDialog<TransmitDialog>(this, parent);
#endif
#ifdef KELVA_HAS_TRANSMITTINGDIALOG
    case DialogsIds::TransmitMulti:
        return makeDialog<TransmittingDialog>(this, parent);
    case DialogsIds::AuditionEditBuffer:
        // Audition ids 34 and 36 get a progress window built around a newly allocated action
        // object, and only when the transmitting dialog is compiled in.
        return new TransmitProgressIEditorExtensions(this, m_cs, new MonitorEditVoiceAction, parent, nullptr);
    case DialogsIds::AuditionStored:
        return new TransmitProgressIEditorExtensions(this, m_cs, new MonitorVoiceAction, parent, nullptr);
#endif
#ifdef KELVA_HAS_PRESETRECEIVEDIALOG
    case DialogsIds::PresetReceive:
        return makeDialog<PresetReceiveDialog>(this, parent);
#endif
#ifdef KELVA_HAS_STOREDIALOG
    case DialogsIds::Store:
        return makeDialog<StoreDialog>(this, parent);
#endif
    case DialogsIds::Toolbar: {
        // Only one toolbar exists at a time. m_toolbar clears itself when that toolbar is
        // destroyed, which lets a new one be created.
        if (m_toolbar)
            return nullptr;
        auto *toolbar = new ToolbarIEditorExtensions(this, m_cs, qobject_cast<QMainWindow *>(parent));
        m_toolbar = toolbar;
        if (m_memapi) {
            // The session's file name, dirty and compare mode signals drive the toolbar's display
            // from then on.
            m_memapi->MAPI_signalSlot(SIGNAL(currentFileNameChanged(const QString &)), toolbar,
                                      SLOT(SetDisplayString(const QString &)), true);
            m_memapi->MAPI_signalSlot(SIGNAL(onDirty(bool)), toolbar, SLOT(OnDirty(bool)), true);
            m_memapi->MAPI_signalSlot(SIGNAL(enterCompareMode(bool)), toolbar, SLOT(OnEnterCompareMode(bool)), true);
        }
        return m_toolbar.data();
    }
    case DialogsIds::New:
    case DialogsIds::Open:
    case DialogsIds::Import:
    case DialogsIds::Save:
    case DialogsIds::SaveAs: {
        // Any id that reaches the last branch of this chain becomes SaveAs; here that can only be
        // id 33.
        const FileIEditorExtensions::SaveType type = id == DialogsIds::New      ? FileIEditorExtensions::New
                                                     : id == DialogsIds::Open   ? FileIEditorExtensions::Open
                                                     : id == DialogsIds::Import ? FileIEditorExtensions::Import
                                                     : id == DialogsIds::Save   ? FileIEditorExtensions::Save
                                                                                : FileIEditorExtensions::SaveAs;
        // The action is parented to the main window and given the memory before it runs. The timer
        // starts it 50 ms after GP_create returns, in the event loop. It deletes itself at the end
        // of EX_execute, and if it is destroyed first, the timer does not fire.
        auto *action = new FileIEditorExtensions(type, this, parent);
        action->EX_postInitialize(m_memapi);
        QTimer::singleShot(g_fileActionDelay.load(), action, &FileIEditorExtensions::EX_execute);
        return nullptr;
    }
    case DialogsIds::Close:
        // Without client services Close does nothing.
        if (m_cs)
            m_cs->CS_closeParent();
        return nullptr;
    case DialogsIds::ArpSelect:
        // The arp list is created with false as its fourth argument, while the three phrase lists
        // below pass true.
        return new ListSelectIEditorExtensions(this, m_cs, QStringLiteral("00kCommon/kCommARPType"), false, parent,
                                               nullptr, QStringLiteral("Arp Select Dialog"));
    case DialogsIds::NormalPhrase:
        return new ListSelectIEditorExtensions(this, m_cs, QStringLiteral("00kNormalAudition/kNrmAudPhraseNumber"),
                                               true, parent, nullptr, QStringLiteral("Audition Phrase List"));
    case DialogsIds::DrumPhrase:
        return new ListSelectIEditorExtensions(this, m_cs, QStringLiteral("00kDrumAudition/kDrmAudPhraseNumber"),
                                               true, parent, nullptr, QStringLiteral("Audition Phrase List"));
    case DialogsIds::PluginPhrase:
        return new ListSelectIEditorExtensions(this, m_cs, QStringLiteral("00kPluginAudition/kPlgAudPhraseNumber"),
                                               true, parent, nullptr, QStringLiteral("Audition Phrase List"));
    case DialogsIds::DrumKeyWave:
        return new WaveListIEditorExtensions(this, m_cs, QStringLiteral("FEkDrumKey/kDrmKeyWaveNumber"), parent,
                                             nullptr);
    default:
        break;
    }
#ifdef KELVA_HAS_VOICELIST
    // Ids 17..32 map to channels 0..15; for example, id 20 selects channel 3. Without VoiceList
    // these ids return null.
    if (id >= DialogsIds::FirstPartVoice && id <= DialogsIds::LastPartVoice) {
        auto *list = new DialogsIEditorExtensions<VoiceList>(this, m_cs, parent, nullptr);
        list->setChannel(id - DialogsIds::FirstPartVoice);
        return list;
    }
#endif
    if (id >= DialogsIds::FirstElementWave && id <= DialogsIds::LastElementWave) {
        auto *list = new WaveListIEditorExtensions(this, m_cs, QStringLiteral("FEkNormalElement/kNrmElmWaveNumber"),
                                                   parent, nullptr);
        // Ids 42..45 map to elements 1..4; for example, id 43 selects element 2.
        list->setNormalElement(id - 41);
        return list;
    }
    if (id >= DialogsIds::FirstArpSwitch && id <= DialogsIds::LastArpSwitch) {
        // Ids 46..50 fill %1 with 1..5; for example, id 48 gives "00kCommon/kCommARPSF3Type".
        return new ListSelectIEditorExtensions(this, m_cs,
                                               QStringLiteral("00kCommon/kCommARPSF%1Type").arg(id - 45), false,
                                               parent, nullptr, QStringLiteral("Arp Select Dialog"));
    }
    // Ids with no case, such as 35, get no window.
    return nullptr;
}

IEditorExtensions *DialogsAddOn::GP_extension(QWidget *window, KRESULT *error)
{
    if (error)
        *error = KResult::Ok;
    // The adapters inherit both QWidget and IEditorExtensions, so a cross cast finds the extension
    // side. Other windows give null, and error is still Ok.
    return dynamic_cast<IEditorExtensions *>(window);
}

KRESULT DialogsAddOn::do_openPRESETRECEIVEDIALOG() const
{
    if (!m_cs)
        return KResult::Fail;
    QWidget *window = nullptr;
    // Returns the component's own result for opening editor 9, which builds the dialog through
    // GP_create(PresetReceive).
    return m_cs->CS_openEditor(guid(), DialogsIds::PresetReceive, &window, nullptr, true);
}

void DialogsAddOnHelper::performAction()
{
    // The pointer is null after the add-on's destructor has called forget(), and then nothing
    // opens. The helper deletes itself in both cases, which clears m_helper.
    if (DialogsAddOn *addOn = m_addOn.load())
        addOn->do_openPRESETRECEIVEDIALOG();
    deleteLater();
}

// The entry the component resolves by name.
extern "C" __attribute__((visibility("default"))) void *kelva_factory()
{
    // Handed out as the base interface pointer that the component resolves by name.
    return static_cast<IGenericEditorPluginInterface *>(new DialogsAddOn);
}
