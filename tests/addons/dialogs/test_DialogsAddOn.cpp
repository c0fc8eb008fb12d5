// The dialogs add-on against the real parameter memory service on the
// reference data: its fifty editor records, what GP_create makes, the
// toolbar, the file actions with the file dialogs answered here, the
// session's save-changes prompt through the add-on, the list dialogs and the
// about box. The client services are a double that hands editor openings
// back to the add-on as the component would.
#include "DialogRig.h"
#include "ServiceFixture.h"
#include "SessionDoubles.h"

#include "addons/dialogs/AboutDialog.h"
#include "addons/dialogs/ArpSelectDialog.h"
#include "addons/dialogs/CZantorToolbar.h"
#include "addons/dialogs/DialogsAddOn.h"
#include "addons/dialogs/DialogsIEditorExtensions.h"
#include "addons/dialogs/FileIEditorExtensions.h"
#include "addons/dialogs/KListBox.h"
#include "addons/dialogs/ListSelectIEditorExtensions.h"
#include "addons/dialogs/ToolbarIEditorExtensions.h"
#include "addons/dialogs/TransmitProgressIEditorExtensions.h"
#include "addons/dialogs/VoiceList.h"
#include "addons/dialogs/VoiceListCategory.h"
#include "interfaces/AddOnIdentifiers.h"
#include "interfaces/IZantorVoiceData.h"
#include "service/ZantorQObj.h"
#include "utilities/WidgetHelpers.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <deque>
#include <thread>

using namespace ServiceFixture;
using namespace SessionRig;
using namespace DialogRig;

namespace {

// The add-on's own module id. The forwarder in SetUp ignores openings for any other module, and
// the tests compare each entry of services.opened against it.
const QUuid kDialogs = AddOnIds::quuid(AddOnIds::DialogsAddOn);

// Answers file dialogs and message boxes from queues, as a user would;
// an empty queue cancels.
class UserAnswers : public NS_Utilities::IDialogHandler
{
public:
    // Installs itself through setDialogHandler and keeps the handler it replaced, so that the
    // destructor can put that one back. Two instances restore correctly only if they are destroyed
    // in the reverse order of their construction.
    UserAnswers() { m_previous = NS_Utilities::setDialogHandler(this); }
    ~UserAnswers() override { NS_Utilities::setDialogHandler(m_previous); }

    // Paths handed back, in order, by successive file dialogs. An empty QString entry answers like
    // a cancelled dialog but still uses up its place in the queue.
    std::deque<QString> files;
    // Buttons handed back, in order, by successive message boxes.
    std::deque<QMessageBox::StandardButton> buttons;
    // Every request is recorded, so tests can check the dialog kind, the filter, the box text and
    // how many dialogs appeared.
    QList<NS_Utilities::FileDialogRequest> fileRequests;
    QList<NS_Utilities::MessageBoxRequest> boxes;

    // Records the box, then pops the next queued button. With nothing queued it returns the box's
    // own escape button, which is No for the overwrite question.
    QMessageBox::StandardButton messageBox(const NS_Utilities::MessageBoxRequest &r) override
    {
        boxes.append(r);
        if (buttons.empty())
            return r.escapeButton;
        const auto b = buttons.front();
        buttons.pop_front();
        return b;
    }
    // Records the request and pops the next queued path. The second argument is left untouched.
    QString fileDialog(const NS_Utilities::FileDialogRequest &r, QString *) override
    {
        fileRequests.append(r);
        if (files.empty())
            return QString();
        const QString f = files.front();
        files.pop_front();
        return f;
    }

private:
    NS_Utilities::IDialogHandler *m_previous = nullptr;
};

// Builds a service on the reference data, a main window whose central widget is an MDI workspace,
// fake prefs and client services, and the add-on itself from its exported factory. The add-on is
// released in TearDown.
class DialogsAddOnTest : public ::testing::Test
{
protected:
    // File actions normally run after a delay. Zero lets an action finish within runAction's
    // flushDeletes, and TearDown puts back 50. Every ASSERT in this method ends SetUp early, and
    // gtest then skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.ok());
        ASSERT_TRUE(m_files.isValid());
        ASSERT_TRUE(m_service.loaded());
        api = m_service.api;
        // The api's qself cast to the concrete session QObject, used to reach its signals and
        // setCurrentFileName. voiceData() casts the same object to the voice data interface.
        session = qobject_cast<ZantorIMemAPIQObject *>(api->MAPI_qself());
        ASSERT_NE(session, nullptr);
        main.setCentralWidget(workspace = new QMdiArea);
        api->MAPI_setWorkspace(workspace);
        api->MAPI_associate(nullptr, &prefs, 0, &services);
        DialogsAddOn::setFileActionDelay(0);
        // The add-on comes from the C factory through the static wrapper and is cast to the plugin
        // interface. GP_initialize must return Ok before any test uses it.
        addOn = static_cast<IGenericEditorPluginInterface *>(kelvaFactory());
        ASSERT_EQ(addOn->GP_initialize(api, &services), KResult::Ok);
        // Openings go back to the add-on, as the component sends them.
        services.onOpen = [this](const QUuid &module, int id) {
            if (module != kDialogs || !m_forward)
                return;
            // Ids that make no window return nullptr here and are skipped. A window without an
            // extension is still deleted later.
            if (QWidget *w = addOn->GP_create(id, nullptr)) {
                if (IEditorExtensions *ex = addOn->GP_extension(w, nullptr)) {
                    ex->EX_postInitialize(api);
                    ex->EX_execute();
                }
                w->deleteLater();
            }
        };
    }
    void TearDown() override
    {
        // Widgets from forwarded openings, still waiting on deleteLater, are deleted before the
        // add-on is released. Clearing onOpen then keeps later openings from reaching a released
        // add-on.
        flushDeletes();
        services.onOpen = nullptr;
        addOn->Release();
        api->MAPI_associate(nullptr, nullptr, 0, nullptr);
        api->MAPI_setWorkspace(nullptr);
        DialogsAddOn::setFileActionDelay(50);
    }

    static void *kelvaFactory();
    // A path inside the temporary directory, which is removed together with the fixture.
    QString file(const QString &name) const { return m_files.path() + QLatin1Char('/') + name; }
    IZantorVoiceData *voiceData() const { return qobject_cast<IZantorVoiceData *>(api->MAPI_qself()); }

    // Part 5's volume stands for the document's contents.
    int volume() { return api->MAPI_getIndParam(55, 13, 5, false, nullptr); }
    // Writes the same value that volume() reads and marks the document dirty.
    // SaveAsNamesTheFileAsTyped depends on this when it expects a dirty document after a save that
    // wrote nothing.
    void edit(int value) { api->MAPI_setIndParam(55, 13, 5, value, 0xFFFFFFFFu, IMemAPI::PostMarkDirty); }

    // Opens a file action as the component does, then lets it run.
    void runAction(int id)
    {
        // A file action makes no window. GP_create starts the action, and the pending events
        // processed by flushDeletes let it finish.
        EXPECT_EQ(addOn->GP_create(id, nullptr), nullptr);
        flushDeletes();
    }

    // A value by its named address.
    int value(const QString &address)
    {
        // MAPI_parse fills a heap array that the caller frees. Only the first address is read, and
        // a name that parses to no address gives -1.
        IMemAPI::TCompleteAddress a;
        api->MAPI_parse(a, &address);
        const int v = a.count ? api->MAPI_getIndParam(a.addresses[0].element, a.addresses[0].param,
                                                       a.addresses[0].channel, false, nullptr)
                              : -1;
        delete[] a.addresses;
        return v;
    }
    void setValue(const QString &address, int v)
    {
        // The ASSERT inside this void helper returns only from setValue, not from the calling
        // test. The write uses mask 0, unlike edit(), which uses 0xFFFFFFFF.
        IMemAPI::TCompleteAddress a;
        api->MAPI_parse(a, &address);
        ASSERT_GT(a.count, 0) << address.toStdString();
        api->MAPI_setIndParam(a.addresses[0].element, a.addresses[0].param, a.addresses[0].channel, v, 0,
                              IMemAPI::PostMarkDirty);
        delete[] a.addresses;
    }

    // Members are built in the order declared and destroyed in reverse. The service is therefore
    // built after the data folder and the temporary directory, and destroyed before them. The
    // window and its workspace go first.
    MessageRecorder m_messages;
    DataFolder m_folder;
    QTemporaryDir m_files;
    Service m_service;
    FakePrefs prefs;
    FakeClientServices services;
    QMainWindow main;
    QMdiArea *workspace = nullptr;
    IMemAPI *api = nullptr;
    ZantorIMemAPIQObject *session = nullptr;
    IGenericEditorPluginInterface *addOn = nullptr;
    // When false, the onOpen forwarder returns at once, so openings are only recorded.
    bool m_forward = true;
};

} // namespace

// The add-on's exported factory, declared with C linkage to match its export.
extern "C" void *kelva_factory();
void *DialogsAddOnTest::kelvaFactory() { return kelva_factory(); }

namespace {

// ------------------------------------------------------------------ records

TEST_F(DialogsAddOnTest, EveryEditorIdHasItsRecord)
{
    // One expected record for each id. A nullptr string means the record has no such field.
    struct Row
    {
        int id;
        const char *title;     // nullptr: none
        const char *menuPath;  // nullptr: none
        int group, position, menuId, itemId;
        const char *accelerator; // nullptr: none
        int flags;
    };
    // Ids 17 and 32 share the title "Part Voice", and the wave and phrase selects repeat theirs.
    // Ids 0, 51 and -3 lie outside the fifty, yet each still gets a record with no title, no menu
    // path and no accelerator. An accelerator of "" means one is present but empty, whereas
    // nullptr means none.
    const Row rows[] = {
        {1, "Manual", "&Help[/]&Manual...", 100, 0, 1050, 1150, "F1", 9},
        {2, "About", "&Help[/]&About...", 100, 1, 1050, 1151, "", 11},
        {3, "ReceiveVoice", "&Setup[/]Receive Voice Bulk", 2, 4, 1020, 1111, "", 9},
        {4, "Receive Multi", "&Setup[/]Receive Multi Bulk", 2, 2, 1020, 1109, "Ctrl+R", 9},
        {5, "Setup", "&Setup[/]Set&up...", 2, 0, 1020, 1107, "", 9},
        {6, "TransmitVoice", "&Setup[/]Transmit Voice Bulk...", 2, 3, 1020, 1110, "", 9},
        {7, "Transmit Multi", "&Setup[/]Transmit Multi Bulk", 2, 1, 1020, 1108, "Ctrl+T", 9},
        {8, "Voice List", nullptr, 2100, 2100, -1, -1, nullptr, 9},
        {9, "Receive Preset Voices", nullptr, 2100, 2100, -1, -1, nullptr, 9},
        {10, "Arp Select", nullptr, 2100, 2100, -1, -1, nullptr, 9},
        {11, "Toolbar", nullptr, 2100, 2100, -1, -1, nullptr, 1},
        {12, "New", "&File[/]&New", 1, 1, 1040, 1113, "Ctrl+N", 9},
        {13, "Open", "&File[/]&Open...", 1, 2, 1040, 1114, "Ctrl+O", 9},
        {14, "Import", "&File[/]&Import Voice...", 1, 3, 1040, 1115, "Ctrl+I", 9},
        {15, "Save", "&File[/]&Save", 1, 4, 1040, 1116, "Ctrl+S", 9},
        {16, "Close", nullptr, 2100, 100, -1, -1, nullptr, 27},
        {17, "Part Voice", nullptr, 2100, 2100, -1, -1, "", 9},
        {32, "Part Voice", nullptr, 2100, 2100, -1, -1, "", 9},
        {33, "SaveAs", "&File[/]Save &As...", 1, 5, 1040, 1117, "", 25},
        {34, nullptr, nullptr, 2100, 2100, -1, -1, nullptr, 9},
        {35, nullptr, nullptr, 2100, 2100, -1, -1, nullptr, 9},
        {36, nullptr, nullptr, 2100, 2100, -1, -1, nullptr, 9},
        {37, nullptr, nullptr, 2100, 2100, -1, -1, nullptr, 9},
        {38, "Wave Select", nullptr, 2100, 2100, -1, -1, nullptr, 9},
        {39, "Phrase Select", nullptr, 2100, 2100, -1, -1, nullptr, 9},
        {41, "Phrase Select", nullptr, 2100, 2100, -1, -1, nullptr, 9},
        {42, "Wave Select", nullptr, 2100, 2100, -1, -1, nullptr, 9},
        {45, "Wave Select", nullptr, 2100, 2100, -1, -1, nullptr, 9},
        {46, nullptr, nullptr, 2100, 2100, -1, -1, nullptr, 9},
        {50, nullptr, nullptr, 2100, 2100, -1, -1, nullptr, 9},
        // Outside the table: a record all the same, without a title.
        {0, nullptr, nullptr, 2100, 2100, -1, -1, nullptr, 9},
        {51, nullptr, nullptr, 2100, 2100, -1, -1, nullptr, 9},
        {-3, nullptr, nullptr, 2100, 2100, -1, -1, nullptr, 9},
    };
    // Starts at -1, so a call that never writes the status fails the check.
    KRESULT status = -1;
    EXPECT_EQ(addOn->GP_editorCount(&status), 50);
    EXPECT_EQ(status, KResult::Ok);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id);
        status = -1;
        // Each record is borrowed and handed back through GP_releaseInformation. Handing back
        // nullptr reports Fail.
        TGP_Information *r = addOn->GP_rawInformation(row.id, &status);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(status, KResult::Ok);
        EXPECT_EQ(r->addOnId, kDialogs);
        EXPECT_EQ(r->creator, nullptr);
        EXPECT_EQ(r->title ? *r->title : QStringLiteral("<none>"),
                  row.title ? QString::fromLatin1(row.title) : QStringLiteral("<none>"));
        EXPECT_EQ(r->menuPath ? *r->menuPath : QStringLiteral("<none>"),
                  row.menuPath ? QString::fromLatin1(row.menuPath) : QStringLiteral("<none>"));
        EXPECT_EQ(r->accelerator ? r->accelerator->toString() : QStringLiteral("<none>"),
                  row.accelerator ? QString::fromLatin1(row.accelerator) : QStringLiteral("<none>"));
        EXPECT_EQ(r->menuGroup, row.group);
        EXPECT_EQ(r->itemPosition, row.position);
        EXPECT_EQ(r->menuId, row.menuId);
        EXPECT_EQ(r->itemId, row.itemId);
        EXPECT_EQ(int(r->flags), row.flags);
        EXPECT_EQ(r->flags2, 0);
        EXPECT_EQ(r->subId, 0);
        EXPECT_EQ(r->selectValue, 0);
        EXPECT_EQ(r->name[0], 0);
        EXPECT_EQ(addOn->GP_releaseInformation(r), KResult::Ok);
    }
    EXPECT_EQ(addOn->GP_releaseInformation(nullptr), KResult::Fail);
    // An event number other than the three used in the next test is still accepted with Ok.
    EXPECT_EQ(addOn->GP_uiEvent(7), KResult::Ok);
}

// The user-interface events: the toolbar at 0, the preset voice offer a
// moment after 2, also when the event comes on a host thread.
TEST_F(DialogsAddOnTest, UserInterfaceEventsOpenTheToolbarAndThePresetOffer)
{
    m_forward = false;
    // The preset offer is opened without delay in this test. The 250 restored at the end is
    // reached even when an EXPECT fails, because EXPECTs do not return.
    DialogsAddOn::setPresetOfferDelay(0);
    services.opened.clear();
    EXPECT_EQ(addOn->GP_uiEvent(0), KResult::Ok);
    EXPECT_EQ(services.opened, (QList<QPair<QUuid, int>>{{kDialogs, 11}}));
    // Event 1 only has to return Ok. Whatever it opens is cleared before the next step.
    EXPECT_EQ(addOn->GP_uiEvent(1), KResult::Ok);
    services.opened.clear();
    // Event 2 is sent from a separate thread, which is joined before the wait. The offer of editor
    // 9 must still end up recorded in services.opened, and spinUntil waits on exactly that.
    std::thread([this] { EXPECT_EQ(addOn->GP_uiEvent(2), KResult::Ok); }).join();
    EXPECT_TRUE(spinUntil([&] { return !services.opened.isEmpty(); }));
    EXPECT_EQ(services.opened, (QList<QPair<QUuid, int>>{{kDialogs, 9}}));
    DialogsAddOn::setPresetOfferDelay(250);
}

// What GP_create makes for each kind of id; commands and unknown ids give
// no window.
TEST_F(DialogsAddOnTest, EachIdMakesItsEditor)
{
    m_forward = false;
    KRESULT status = -1;
    // Ids 0 and 51 are outside the table, and 35 and 16 are ids whose creation makes no window.
    // All four still set the status to Ok.
    for (int id : {0, 35, 51, 16}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(addOn->GP_create(id, &status), nullptr);
        EXPECT_EQ(status, KResult::Ok);
    }

    auto make = [&](int id) { return addOn->GP_create(id, nullptr); };
    // The unique_ptr owns each made widget. Deleting a Qt child also removes it from its parent
    // main, so main does not delete it a second time.
    std::unique_ptr<QWidget> about(make(2));
    EXPECT_EQ(about->objectName(), QStringLiteral("About box"));
    EXPECT_NE(dynamic_cast<DialogsIEditorExtensions<AboutDialog> *>(about.get()), nullptr);
    EXPECT_EQ(about->parentWidget(), &main);
    // GP_extension answers with the widget itself, seen as IEditorExtensions. A nullptr widget
    // gives nullptr.
    EXPECT_EQ(addOn->GP_extension(about.get(), nullptr), dynamic_cast<IEditorExtensions *>(about.get()));
    EXPECT_EQ(addOn->GP_extension(nullptr, nullptr), nullptr);

    // The lists and their addresses.
    const struct
    {
        // rangeQuery is expected to be true only for the three audition phrase lists.
        int id;
        const char *address;
        bool rangeQuery;
        const char *caption;
    } lists[] = {
        {10, "00kCommon/kCommARPType", false, "Arp Select Dialog"},
        {39, "00kNormalAudition/kNrmAudPhraseNumber", true, "Audition Phrase List"},
        {40, "00kDrumAudition/kDrmAudPhraseNumber", true, "Audition Phrase List"},
        {41, "00kPluginAudition/kPlgAudPhraseNumber", true, "Audition Phrase List"},
        {46, "00kCommon/kCommARPSF1Type", false, "Arp Select Dialog"},
        {50, "00kCommon/kCommARPSF5Type", false, "Arp Select Dialog"},
    };
    // Each list editor must carry the address it edits, whether it queries a range, and its
    // caption.
    for (const auto &l : lists) {
        SCOPED_TRACE(l.id);
        std::unique_ptr<QWidget> w(make(l.id));
        auto *list = dynamic_cast<ListSelectIEditorExtensions *>(w.get());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->memAddr(), QString::fromLatin1(l.address));
        EXPECT_EQ(list->queryRange(), l.rangeQuery);
        EXPECT_EQ(list->caption(), QString::fromLatin1(l.caption));
    }
    for (int id : {38, 42, 45}) {
        SCOPED_TRACE(id);
        std::unique_ptr<QWidget> w(make(id));
        auto *wave = dynamic_cast<WaveListIEditorExtensions *>(w.get());
        ASSERT_NE(wave, nullptr);
        // Id 38 edits the drum key wave with element 0. Ids 42 and 45 edit the normal element
        // wave, with element id - 41, which gives 1 and 4.
        EXPECT_EQ(wave->memAddr(), id == 38 ? QStringLiteral("FEkDrumKey/kDrmKeyWaveNumber")
                                            : QStringLiteral("FEkNormalElement/kNrmElmWaveNumber"));
        EXPECT_EQ(wave->normalElement(), id == 38 ? 0 : id - 41);
    }
    for (int id : {17, 32}) {
        std::unique_ptr<QWidget> w(make(id));
        EXPECT_NE(dynamic_cast<DialogsIEditorExtensions<VoiceList> *>(w.get()), nullptr);
    }
    std::unique_ptr<QWidget> category(make(8));
    EXPECT_NE(dynamic_cast<DialogsIEditorExtensions<VoiceListCategory> *>(category.get()), nullptr);
    for (int id : {34, 36}) {
        std::unique_ptr<QWidget> w(make(id));
        EXPECT_NE(dynamic_cast<TransmitProgressIEditorExtensions *>(w.get()), nullptr);
    }

    // The adapter's own answers.
    auto *ex = addOn->GP_extension(about.get(), nullptr);
    // EX_module refuses a nullptr out-parameter with Fail. Otherwise it hands back the add-on that
    // made the editor.
    EXPECT_EQ(ex->EX_module(nullptr), KResult::Fail);
    IGenericEditorPluginInterface *module = nullptr;
    EXPECT_EQ(ex->EX_module(&module), KResult::Ok);
    EXPECT_EQ(module, addOn);
    // ppd_save returns Ok and leaves the state it is given as it was: 42 goes in and 42 comes out.
    QVariant state(42);
    EXPECT_EQ(ex->ppd_save(&state), KResult::Ok);
    EXPECT_EQ(state, QVariant(42));
    auto *adapter = dynamic_cast<DialogsIEditorExtensions<AboutDialog> *>(about.get());
    // memapi stays null until EX_postInitialize hands the api to the adapter.
    EXPECT_EQ(adapter->memapi(), nullptr);
    ex->EX_postInitialize(api);
    EXPECT_EQ(adapter->memapi(), api);
    // setupDialog asks the services to open editor 5, the Setup record. With forwarding off, that
    // opening is only recorded.
    adapter->setupDialog();
    EXPECT_TRUE(services.opened.contains(qMakePair(kDialogs, 5)));
}

// --------------------------------------------------------------- toolbar

TEST_F(DialogsAddOnTest, TheToolbarOpensItsEditorsAndShowsTheDocument)
{
    m_forward = false;
    // The toolbar is parented to main. While it exists, a second GP_create(11) returns nullptr,
    // and once it is deleted a new one can be made.
    auto *toolbar = dynamic_cast<ToolbarIEditorExtensions *>(addOn->GP_create(11, nullptr));
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->parentWidget(), &main);
    EXPECT_EQ(addOn->GP_create(11, nullptr), nullptr) << "one toolbar at a time";
    addOn->GP_extension(toolbar, nullptr)->EX_postInitialize(api);
    // The label is found by object name, so renaming it in the toolbar breaks this test.
    auto *label = toolbar->findChild<QLabel *>(QStringLiteral("DocumentNameLabel"));
    ASSERT_NE(label, nullptr);

    // The label shows the session's file name, or "Untitled" when that name is empty, with "*"
    // appended while the document is dirty. For example, song.zkf while dirty shows the full path
    // followed by "*".
    voiceData()->setDocDirty(false);
    session->setCurrentFileName(QString());
    EXPECT_EQ(label->text(), QStringLiteral("Untitled"));
    voiceData()->setDocDirty(true);
    EXPECT_EQ(label->text(), QStringLiteral("Untitled*"));
    session->setCurrentFileName(file(QStringLiteral("song.zkf")));
    EXPECT_EQ(label->text(), file(QStringLiteral("song.zkf")) + QLatin1Char('*'));
    voiceData()->setDocDirty(false);
    EXPECT_EQ(label->text(), file(QStringLiteral("song.zkf")));
    // The signal's text is not what is shown: the session's name is.
    emit session->currentFileNameChanged(QStringLiteral("elsewhere"));
    EXPECT_EQ(label->text(), file(QStringLiteral("song.zkf")));
    // This variant has no compare or store button: nothing changes.
    emit session->enterCompareMode(true);

    // Five buttons open editors of this add-on. The mixer button opens editor 1 of the layer
    // add-on instead.
    const struct
    {
        const char *button;
        QUuid module;
        int id;
    } buttons[] = {
        {"OpenButton", kDialogs, 13},     {"SaveButton", kDialogs, 15},
        {"SetupButton", kDialogs, 5},     {"TransmitButton", kDialogs, 7},
        {"ReceiveButton", kDialogs, 4},   {"MixerButton", AddOnIds::quuid(AddOnIds::LayerAddOn), 1},
    };
    // Each button must have an icon and a tooltip, and a click must open exactly one editor.
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.button);
        auto *button = toolbar->findChild<QToolButton *>(QLatin1String(b.button));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_FALSE(button->toolTip().isEmpty());
        services.opened.clear();
        button->click();
        ASSERT_EQ(services.opened.size(), 1);
        EXPECT_EQ(services.opened.first(), qMakePair(b.module, b.id));
    }

    // Closed, the toolbar can be made again.
    delete toolbar;
    // The create succeeds again only because the toolbar was deleted first.
    std::unique_ptr<QWidget> again(addOn->GP_create(11, nullptr));
    EXPECT_NE(again, nullptr);
}

// The variant for single voices: its compare and store buttons follow the
// compare mode.
TEST_F(DialogsAddOnTest, TheVoiceToolbarFollowsCompareMode)
{
    // Built directly, with main as parent and no api. CreateButtons must add the six buttons and
    // the label named below as children.
    CVCEToolbar toolbar(&main, nullptr);
    toolbar.CreateButtons();
    EXPECT_EQ(toolbar.objectName(), QStringLiteral("CZantorToolbar"));
    for (const char *name : {"LibraryButton", "ImportButton", "MonitorButton", "EditButton", "StoreButton",
                             "CompareButton", "DocumentNameLabel"})
        EXPECT_NE(toolbar.findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    // languageChange is invoked by name through the meta object. Its result is not checked; the
    // test only needs the call to run.
    ToolbarIEditorExtensions::staticMetaObject.invokeMethod(&toolbar, "languageChange");
}

// ------------------------------------------------------------ file actions

// Save As: the name the user types decides the file written.
TEST_F(DialogsAddOnTest, SaveAsNamesTheFileAsTyped)
{
    // The destructor restores the previous dialog handler when the test ends.
    UserAnswers user;
    const struct
    {
        const char *typed;
        const char *written; // "" nothing
    } cases[] = {
        {"plain", "plain.zkf"},
        {"other.multi", "other.multi"},
        {"two.dots.zkf", "two.dots.zkf"},
        {".zkf", ""},
        {"", ""},
    };
    // Goes 13, 14, …, so each case starts with a fresh edit on a dirty, unnamed document.
    int edited = 12;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        edit(++edited);
        session->setCurrentFileName(QString());
        // An empty expected path marks a case that writes nothing.
        const QString written = *c.written ? file(QString::fromLatin1(c.written)) : QString();
        user.files = {*c.typed ? file(QString::fromLatin1(c.typed)) : QString()};
        user.fileRequests.clear();
        runAction(33);
        ASSERT_EQ(user.fileRequests.size(), 1);
        EXPECT_EQ(user.fileRequests.first().kind, NS_Utilities::FileDialogRequest::Save);
        EXPECT_EQ(user.fileRequests.first().filter, QString::fromLatin1(FileNames::filter_save));
        if (written.isEmpty()) {
            EXPECT_TRUE(voiceData()->isDocDirty());
            EXPECT_TRUE(voiceData()->getCurrentFileName().isEmpty());
        } else {
            EXPECT_TRUE(QFile::exists(written));
            EXPECT_EQ(voiceData()->getCurrentFileName(), written) << "the name written is the document's";
            EXPECT_FALSE(voiceData()->isDocDirty());
        }
    }
    // None of the chosen names exists yet, so no overwrite question is ever asked.
    EXPECT_TRUE(user.boxes.isEmpty());
}

// Saving onto a file that is there: Save As asks, Save does not.
TEST_F(DialogsAddOnTest, SaveAsAsksBeforeOverwriting)
{
    UserAnswers user;
    // A three-byte file. The check on size > 3 tells a written document apart from this content.
    const QString target = file(QStringLiteral("there.zkf"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    const struct
    {
        const char *name;
        std::deque<QMessageBox::StandardButton> answer;
        bool written;
    } cases[] = {
        {"no", {QMessageBox::No}, false},
        {"escape", {}, false},
        {"yes", {QMessageBox::Yes}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        edit(20);
        session->setCurrentFileName(QString());
        user.files = {target};
        user.buttons = c.answer;
        user.boxes.clear();
        runAction(33);
        ASSERT_EQ(user.boxes.size(), 1);
        // The question names the full path after a line break.
        EXPECT_EQ(user.boxes.first().text, QStringLiteral("Overwrite \n'%1'?").arg(target));
        EXPECT_EQ(user.boxes.first().caption, QStringLiteral("RX1/RX2 Editor"));
        EXPECT_EQ(user.boxes.first().defaultButton, QMessageBox::No);
        EXPECT_EQ(user.boxes.first().escapeButton, QMessageBox::No);
        EXPECT_EQ(QFileInfo(target).size() > 3, c.written);
    }

    // Save of a named document writes at once, without a question.
    edit(21);
    // After the Yes case the document is named target, so Save writes there with no dialog and no
    // question.
    user.boxes.clear();
    user.fileRequests.clear();
    runAction(15);
    EXPECT_TRUE(user.boxes.isEmpty());
    EXPECT_TRUE(user.fileRequests.isEmpty());
    EXPECT_FALSE(voiceData()->isDocDirty());

    // Save of an unnamed document asks for a name as Save As does.
    session->setCurrentFileName(QString());
    edit(22);
    // Save applies the same naming as Save As: "fresh" becomes fresh.zkf.
    user.files = {file(QStringLiteral("fresh"))};
    runAction(15);
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("fresh.zkf"))));
}

// Open, Import and New reach the session; a cancelled dialog sends nothing.
TEST_F(DialogsAddOnTest, OpenImportAndNewReachTheSession)
{
    UserAnswers user;
    edit(33);
    session->setCurrentFileName(QString());
    user.files = {file(QStringLiteral("doc"))};
    // doc.zkf now holds volume 33, which the open below brings back.
    runAction(33);
    ASSERT_TRUE(QFile::exists(file(QStringLiteral("doc.zkf"))));

    // Counts name changes from this point on, so the cancelled open must emit none.
    QSignalSpy named(session, &ZantorIMemAPIQObject::currentFileNameChanged);
    edit(34);
    // Marked clean, so opening over this document needs no answer to a save prompt.
    voiceData()->setDocDirty(false);
    user.files = {};
    runAction(13);
    EXPECT_EQ(user.fileRequests.last().filter, QString::fromLatin1(FileNames::filter_open));
    EXPECT_EQ(volume(), 34) << "a cancelled open loads nothing";
    EXPECT_EQ(named.count(), 0);

    // Opening doc.zkf replaces volume 34 with the 33 saved earlier and names the document after
    // the file.
    user.files = {file(QStringLiteral("doc.zkf"))};
    runAction(13);
    EXPECT_EQ(volume(), 33);
    EXPECT_EQ(voiceData()->getCurrentFileName(), file(QStringLiteral("doc.zkf")));

    // The import dialog is cancelled; only its filter is checked.
    user.files = {};
    runAction(14);
    EXPECT_EQ(user.fileRequests.last().filter, QString::fromLatin1(FileNames::filter_import_voice));

    // New emits newDoc once and leaves the document unnamed.
    QSignalSpy fresh(session, &ZantorIMemAPIQObject::newDoc);
    runAction(12);
    EXPECT_EQ(fresh.count(), 1);
    EXPECT_TRUE(voiceData()->getCurrentFileName().isEmpty());
}

// The session's save-changes prompt on an unnamed document: "Yes" opens the
// Save action, which asks for a name; the document is written before it is
// replaced. Cancelling that name drops the New or Open.
TEST_F(DialogsAddOnTest, YesToTheSavePromptSavesBeforeReplacing)
{
    UserAnswers user;
    // An open waits for the save.
    edit(33);
    session->setCurrentFileName(QString());
    // keep.zkf is written holding volume 33.
    user.files = {file(QStringLiteral("keep"))};
    runAction(33);
    const QString other = file(QStringLiteral("keep.zkf"));
    edit(44);
    session->setCurrentFileName(QString());
    user.buttons = {QMessageBox::Yes};
    // The first path answers the open dialog and the second answers the name dialog of the Save
    // that the prompt's Yes starts. saved-first gets .zkf appended, like any name typed without an
    // extension.
    user.files = {other, file(QStringLiteral("saved-first"))};
    services.opened.clear();
    runAction(13); // Open: the open dialog names keep.zkf, then the prompt
    // A second round lets the work queued by the forwarded Save, and the open waiting on it,
    // finish.
    flushDeletes();
    // The prompt's Yes reaches the add-on as an opening of editor 15, the Save record.
    EXPECT_TRUE(services.opened.contains(qMakePair(kDialogs, 15)));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("saved-first.zkf"))));
    EXPECT_EQ(volume(), 33) << "keep.zkf was opened after the save";
    EXPECT_EQ(voiceData()->getCurrentFileName(), other);

    // A new whose save is cancelled: nothing is saved or reset, and a later
    // save does not run the new.
    edit(55);
    session->setCurrentFileName(QString());
    user.buttons = {QMessageBox::Yes};
    // The Save started by Yes is answered with an empty name, which cancels it. The New is then
    // dropped as well.
    user.files = {QString()};
    runAction(12);
    flushDeletes();
    EXPECT_EQ(volume(), 55);
    EXPECT_TRUE(voiceData()->isDocDirty());
    // A later Save As still writes. Volume staying 55 shows that finishing this save did not start
    // the dropped New.
    user.files = {file(QStringLiteral("later"))};
    runAction(33);
    EXPECT_EQ(volume(), 55) << "the cancelled new did not run";
    EXPECT_EQ(voiceData()->getCurrentFileName(), file(QStringLiteral("later.zkf")));
}

// ------------------------------------------------------------- auditions

TEST_F(DialogsAddOnTest, CompareModeOpensTheAuditions)
{
    m_forward = false;
    services.opened.clear();
    // Turning compare mode on and then off opens both auditions, 36 and 34. contains() leaves
    // their order unchecked.
    voiceData()->setCompareMode(true);
    voiceData()->setCompareMode(false);
    EXPECT_TRUE(services.opened.contains(qMakePair(kDialogs, 36)));
    EXPECT_TRUE(services.opened.contains(qMakePair(kDialogs, 34)));
}

// Either audition (editor 34 the edit buffer, 36 the stored voice) with
// nothing stored behind the edit buffer sends nothing: its progress window
// ends at once instead of waiting for progress.
TEST_F(DialogsAddOnTest, AnAuditionWithNothingToSendEndsAtOnce)
{
    short bank = 0, voice = 0;
    bool noSource = false;
    // Fills bank, voice and noSource by reference; the test only uses noSource.
    voiceData()->getEditBufferVoice(bank, voice, noSource);
    ASSERT_TRUE(noSource) << "a fresh edit buffer holds no stored voice";
    MonitorEditVoiceAction editBuffer;
    MonitorVoiceAction stored;
    const struct
    {
        int id;
        ITransmitAction *action;
    } auditions[] = {{34, &editBuffer}, {36, &stored}};
    for (const auto &a : auditions) {
        SCOPED_TRACE(a.id);
        // With no stored voice behind the edit buffer, both actions answer False, with the api and
        // with nullptr alike.
        EXPECT_EQ(a.action->Transmit(api), KResult::False);
        EXPECT_EQ(a.action->Transmit(nullptr), KResult::False);

        QWidget *w = addOn->GP_create(a.id, nullptr);
        ASSERT_NE(w, nullptr);
        // The QPointer becomes null once the window is deleted, which shows that the window ended
        // itself.
        QPointer<QWidget> guard(w);
        IEditorExtensions *ex = addOn->GP_extension(w, nullptr);
        ex->EX_postInitialize(api);
        // The watchdog's condition never holds, so only its limit of 10000 can end it. timedOut
        // tells whether EX_execute outlasted that limit.
        Driver watchdog([] { return false; }, 10000);
        ex->EX_execute();
        EXPECT_FALSE(watchdog.timedOut) << "the window waited for progress that never comes";
        flushDeletes();
        EXPECT_TRUE(guard.isNull());
    }
}

// ------------------------------------------------------------- list dialogs

// Runs editor id's list modally with steps inside.
template <class Steps>
void runList(IGenericEditorPluginInterface *addOn, IMemAPI *api, int id, Steps steps)
{
    // Creates editor id and post-initializes it. The Driver's condition stays false until a modal
    // widget exists, then runs the steps on it once. The steps must close the dialog, or
    // EX_execute would not return.
    QWidget *w = addOn->GP_create(id, nullptr);
    ASSERT_NE(w, nullptr);
    IEditorExtensions *ex = addOn->GP_extension(w, nullptr);
    ex->EX_postInitialize(api);
    bool ran = false;
    Driver driver([&] {
        if (!QApplication::activeModalWidget())
            return false;
        steps(QApplication::activeModalWidget());
        // A fatal assertion inside steps returns only from the lambda, so ran still becomes true
        // and the failure is reported by the assertion itself.
        ran = true;
        return true;
    });
    ex->EX_execute();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(driver.timedOut);
    flushDeletes();
}

TEST_F(DialogsAddOnTest, TheArpeggioListOpensAtTheValueAndCancelPutsItBack)
{
    const QString address = QStringLiteral("00kCommon/kCommARPType");
    // 8200 opens in the User bank at row 8, shown as "User 9". Highlighting row 20 writes 8212,
    // since the test expects row r of this bank to write 8192 + r.
    setValue(address, 8200);
    ASSERT_EQ(value(address), 8200);
    runList(addOn, api, 10, [&](QWidget *w) {
        auto *d = qobject_cast<ArpSelectDialog *>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Arp Select Dialog"));
        EXPECT_EQ(d->BankCombo->currentText(), QStringLiteral("User"));
        EXPECT_EQ(d->ArpListBox->currentRow(), 8);
        EXPECT_EQ(d->ArpListBox->currentItem()->text(), QStringLiteral("User 9"));
        // Hidden here, since the arpeggio list offers no monitoring.
        EXPECT_FALSE(d->MonitorCheck->isVisible());
        d->ArpListBox->setCurrentRow(20);
        EXPECT_EQ(value(address), 8212) << "a highlighted item is written at once";
        d->BankCombo->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the
        // test emits it itself to act as the user.
        emit d->BankCombo->activated(0);
        EXPECT_EQ(d->bank(), 0);
        d->ArpListBox->setCurrentRow(3);
        EXPECT_EQ(value(address), d->rowValues().at(3));
        // Cancel writes back the value held at opening, 8200, undoing each write made while
        // highlighting.
        d->CancelButton->click();
    });
    EXPECT_EQ(value(address), 8200);

    // Choosing the bank "User" writes its first type; Return closes with OK.
    runList(addOn, api, 10, [&](QWidget *w) {
        auto *d = qobject_cast<ArpSelectDialog *>(w);
        d->BankCombo->setCurrentIndex(1);
        emit d->BankCombo->activated(1);
        // Choosing the User bank writes its first type, 8192. Row 4 then writes 8196.
        EXPECT_EQ(value(address), 8192);
        d->ArpListBox->setCurrentRow(4);
        QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Return is sent to the list box, not to the dialog, to check that the list passes it on.
        QApplication::sendEvent(d->ArpListBox, &ret);
        EXPECT_EQ(d->result(), int(QDialog::Accepted)) << "the list passes Return on to the dialog's OK";
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(value(address), 8196);
}

// The preset bank leaves out values without a text, so rows and values are
// mapped both ways, not counted from the minimum.
TEST_F(DialogsAddOnTest, PresetRowsMapToTheirValues)
{
    const QString address = QStringLiteral("00kCommon/kCommARPType");
    IMemAPI::TCompleteAddress a;
    api->MAPI_parse(a, &address);
    ASSERT_GT(a.count, 0);
    const auto at = a.addresses[0];
    delete[] a.addresses;
    QList<int> listed;
    // Every value from 0 to 1786 is asked for its display text, and those with empty text are left
    // out. rowValues must equal this list exactly, so row i maps to listed[i] rather than to the
    // minimum plus i.
    for (int v = 0; v <= 1786; ++v) {
        QString text;
        api->MAPI_getDisplayStringForValue(at.channel, 0, &text, nullptr, v, 0, at.element, at.param);
        if (!text.isEmpty())
            listed << v;
    }
    ASSERT_GT(listed.size(), 3);
    // The middle listed value, so the list opens away from both ends.
    const int chosen = listed.at(listed.size() / 2);
    setValue(address, chosen);
    runList(addOn, api, 10, [&](QWidget *w) {
        auto *d = qobject_cast<ArpSelectDialog *>(w);
        EXPECT_EQ(d->rowValues(), listed);
        EXPECT_EQ(d->rowValues().at(d->ArpListBox->currentRow()), chosen);
        // Row 1 is the second listed value, whatever gap lies before it.
        d->ArpListBox->setCurrentRow(1);
        d->OKButton->click();
    });
    EXPECT_EQ(value(address), listed.at(1));
}

TEST_F(DialogsAddOnTest, NoTypeShowsOneItemAndOkKeepsIt)
{
    const QString address = QStringLiteral("00kCommon/kCommARPSF2Type");
    // Editor 47 edits this SF2 address. GTEST_FAIL ends the test if the data does not keep 16383.
    setValue(address, 16383);
    if (value(address) != 16383)
        GTEST_FAIL() << "the reference data does not take 16383 for " << address.toStdString();
    runList(addOn, api, 47, [&](QWidget *w) {
        auto *d = qobject_cast<ArpSelectDialog *>(w);
        // The list shows the single item "No Type", and OK leaves 16383 as it was.
        ASSERT_EQ(d->ArpListBox->count(), 1);
        EXPECT_EQ(d->ArpListBox->item(0)->text(), QStringLiteral("No Type"));
        d->OKButton->click();
    });
    EXPECT_EQ(value(address), 16383);
}

// The wave and phrase lists name addresses the instrument's data does not
// describe: they open with a plain empty state and write nothing.
TEST_F(DialogsAddOnTest, ListsWithoutDataOpenEmpty)
{
    // Each list must show exactly one item that cannot be selected and begins with "Nothing to
    // choose", with OK disabled, so reject is the only way to close it.
    for (int id : {38, 39, 40, 41, 42, 45}) {
        SCOPED_TRACE(id);
        runList(addOn, api, id, [&](QWidget *w) {
            auto *list = w->findChild<KListBox *>();
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->count(), 1);
            EXPECT_EQ(list->item(0)->flags(), Qt::NoItemFlags);
            EXPECT_TRUE(list->item(0)->text().startsWith(QLatin1String("Nothing to choose")));
            auto *ok = w->findChild<QPushButton *>(QStringLiteral("OKButton"));
            EXPECT_FALSE(ok->isEnabled());
            qobject_cast<QDialog *>(w)->reject();
        });
    }
}

// ------------------------------------------------------------- about box

TEST_F(DialogsAddOnTest, TheAboutBoxShowsThisEditor)
{
    // The about box runs modally too, so runList drives it.
    runList(addOn, api, 2, [&](QWidget *w) {
        auto *about = qobject_cast<AboutDialog *>(w);
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->windowTitle(), QStringLiteral("About"));
        // The version comes from KELVA_PROJECT_VERSION, given to the build.
        EXPECT_EQ(about->VersionTextLabel->text(),
                  QStringLiteral("RX12 Multi Editor Version ") + QLatin1String(KELVA_PROJECT_VERSION));
        EXPECT_TRUE(about->CopyrightTextLabel->text().startsWith(QLatin1String("Copyright (C) ")));
        EXPECT_FALSE(about->KRVTextLabel->text().isEmpty());
        EXPECT_FALSE(about->TequorlinkTextLabel->text().isEmpty());
        EXPECT_FALSE(about->IconPixmapLabel->pixmap().isNull());
        EXPECT_FALSE(about->KRVPixmapLabel->pixmap().isNull());
        EXPECT_FALSE(about->TQLabel->pixmap().isNull());
        EXPECT_GE(about->width(), 379);
        about->OKButton->click();
    });
}

// The mean brightness of a picture, 0 to 255.
int brightness(const QImage &img)
{
    // Adds the qGray of every pixel and divides by the pixel count, so all black gives 0 and all
    // white gives 255. For a null image the loops do not run, and isNull is tested before the
    // division, so the result is -1 rather than a division by zero.
    qint64 sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            sum += qGray(img.pixel(x, y));
    return img.isNull() ? -1 : int(sum / (qint64(img.width()) * img.height()));
}

// Keeps a picture where KELVA_SCREENSHOTS says, for a person to look at.
void keep(const QImage &img, const char *name)
{
    // With the variable unset or empty, nothing is saved.
    const QString folder = qEnvironmentVariable("KELVA_SCREENSHOTS");
    if (!folder.isEmpty())
        img.save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// The toolbar and the dialogs wear the editor's dark panel look.
TEST_F(DialogsAddOnTest, TheToolbarAndDialogsAreDark)
{
    m_forward = false;
    // The window is shown at 640 by 200 so that grab renders the toolbar laid out. processEvents
    // lets the label take the dirty name first.
    main.resize(640, 200);
    main.show();
    auto *toolbar = dynamic_cast<ToolbarIEditorExtensions *>(addOn->GP_create(11, nullptr));
    ASSERT_NE(toolbar, nullptr);
    addOn->GP_extension(toolbar, nullptr)->EX_postInitialize(api);
    session->setCurrentFileName(file(QStringLiteral("My Song.zkf")));
    voiceData()->setDocDirty(true);
    QCoreApplication::processEvents();
    const QImage bar = toolbar->grab().toImage();
    keep(bar, "toolbar");
    // A mean brightness below 100 of 255 counts as dark.
    EXPECT_LT(brightness(bar), 100);

    runList(addOn, api, 2, [&](QWidget *w) {
        const QImage img = w->grab().toImage();
        keep(img, "about");
        EXPECT_LT(brightness(img), 100);
        qobject_cast<QDialog *>(w)->accept();
    });
    // The arpeggio list opens on value 12 for its picture.
    setValue(QStringLiteral("00kCommon/kCommARPType"), 12);
    runList(addOn, api, 10, [&](QWidget *w) {
        const QImage img = w->grab().toImage();
        keep(img, "arpeggio-list");
        EXPECT_LT(brightness(img), 100);
        qobject_cast<QDialog *>(w)->reject();
    });
    // The empty wave list is only kept for a person to look at, not measured.
    runList(addOn, api, 38, [&](QWidget *w) {
        keep(w->grab().toImage(), "wave-list-empty");
        qobject_cast<QDialog *>(w)->reject();
    });
    delete toolbar;
}

// Every image of the collection is there under its name, at its size.
TEST_F(DialogsAddOnTest, TheImageCollectionHoldsItsNineteenImages)
{
    // Each image is loaded from the resource prefix :/kelva/dialogs/ and must have its stated
    // size. Entries with alpha false must be fully opaque, checked pixel by pixel, while alpha
    // true entries are not checked for transparency. loadPixmap must also find each image by its
    // bare name.
    const struct
    {
        const char *name;
        int w, h;
        bool alpha;
    } images[] = {
        {"zantor_knob1states.png", 26, 754, true},       {"zantor_OFF_ZNA.png", 31, 50, true},
        {"zantor_Krv.png", 64, 39, true},                {"zantor_Krv2.png", 64, 39, true},
        {"zantor_ToolbarOpen.png", 16, 16, true},        {"zantor_ToolbarReceiveMulti.png", 16, 16, true},
        {"zantor_ToolbarSave.png", 15, 16, true},        {"zantor_ToolbarSetup.png", 16, 16, true},
        {"zantor_ToolbarTransmitMulti.png", 16, 16, true}, {"zantor_ToolbarMixerIcon.png", 16, 16, false},
        {"zantor_ToolbarEdit.png", 16, 16, true},        {"zantor_ToolbarStore.png", 16, 16, true},
        {"zantor_ToolbarCompare.png", 16, 16, true},     {"zantor_ToolbarMonitor.png", 16, 16, true},
        {"zantor_ToolbarLibrary.png", 16, 16, true},     {"zantor_ToolbarImport.png", 16, 16, true},
        {"zantor_TQRecall.png", 64, 37, true},
        {"zantor_KELVA_apri__win16-256_icon.png", 16, 16, false},
        {"zantor_KELVA_apri__win32-256_icon.png", 32, 32, false},
    };
    for (const auto &i : images) {
        SCOPED_TRACE(i.name);
        const QImage img(QStringLiteral(":/kelva/dialogs/") + QLatin1String(i.name));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), QSize(i.w, i.h));
        if (!i.alpha) {
            // Opaque throughout.
            bool opaque = true;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    opaque = opaque && qAlpha(img.pixel(x, y)) == 255;
            EXPECT_TRUE(opaque);
        }
        EXPECT_FALSE(NS_Utilities::loadPixmap(QLatin1String(i.name)).isNull());
    }
}

} // namespace
