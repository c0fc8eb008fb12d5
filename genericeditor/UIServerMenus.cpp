// Menus: built from the add-ons' descriptor records when the page is
// activated, plus the server's own window commands.
#include "genericeditor/CUserInterfaceServer_KELVA.h"

#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/TAddOnDescriptor.h"
#include "interfaces/IGenericEditorPluginInterface.h"
#include "interfaces/IMemAPI.h"
#include "utilities/Utilities.h"

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QShortcutEvent>

#include <algorithm>

namespace {

// Item ids of the window commands and the menu id of "&Windows".
constexpr int kWindowsMenuId = 80;
// This id and kCloseId are stored as action data in the Windows menu, and findItem finds the
// actions by them again when that menu opens.
constexpr int kCloseAllId = 81;
constexpr int kCloseId = 82;

// One menu candidate while the menus are built.
struct TInfoPair
{
    // Owned by the add-on until GP_releaseInformation is called on it, which happens for every
    // pair in createUIElements.
    TGP_Information *record;
    TAddOnDescriptor *descriptor;
    // The editor's 1-based index in the add-on, later handed to the slot router.
    quint32 id;
};

// Items sort by group, then position (both unsigned 16-bit), then by the
// whole menu path compared code unit by code unit.
struct SInfoPairSorter
{
    bool operator()(const TInfoPair *a, const TInfoPair *b) const
    {
        // Null or identical pointers compare false in both directions, which keeps the order
        // strict for std::sort.
        if (!a || !b || a == b)
            return false;
        if (a->record->menuGroup != b->record->menuGroup)
            return a->record->menuGroup < b->record->menuGroup;
        if (a->record->itemPosition != b->record->itemPosition)
            return a->record->itemPosition < b->record->itemPosition;
        // Example: two items with group 1 and position 5 fall back to their paths; "A[/]x" sorts
        // before "a[/]x" because 'A' is a lower code unit than 'a'.
        return QString::compare(*a->record->menuPath, *b->record->menuPath, Qt::CaseSensitive) < 0;
    }
};

// Adds a popup as a submenu entry of a menu bar or a menu.
QAction *insertPopup(QWidget *parent, QMenu *popup, const QString &title, int id)
{
    popup->setTitle(title);
    // The popup's own menuAction stands for it in the parent. Its data carries the menu id, so
    // findItem can match a submenu as well as an item.
    QAction *entry = popup->menuAction();
    entry->setData(id);
    parent->addAction(entry);
    return entry;
}

QAction *findItem(QMenu *popup, int id)
{
    const QList<QAction *> actions = popup->actions();
    // Actions without data, such as separators, are skipped; the first match wins, and null is
    // returned when nothing matches.
    for (QAction *action : actions)
        if (action->data().isValid() && action->data().toInt() == id)
            return action;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- slot router

TSlotRouter_KELVA::TSlotRouter_KELVA(unsigned int id, TAddOnDescriptor *descriptor, CUserInterfaceServer_KELVA *server)
    : QObject(server), m_id(id), m_descriptor(descriptor)
{
    setObjectName(QString());
    // editor_helper is overloaded, so qOverload picks the three-argument form. The modifiers
    // emitted below arrive there as flags, where OpenRaw chooses the raw record. Without a server
    // the signal goes nowhere.
    if (server)
        connect(this, &TSlotRouter_KELVA::trigger_editor_helper, server,
                qOverload<quint32, TAddOnDescriptor *, quint32>(&CUserInterfaceServer_KELVA::editor_helper));
}

void TSlotRouter_KELVA::watch(QAction *action)
{
    // Shortcut events for the action reach eventFilter first, so a shortcut can be told apart from
    // a menu click.
    if (action)
        action->installEventFilter(this);
}

void TSlotRouter_KELVA::menuActionRouter()
{
    unsigned int modifiers = unsigned(NS_Utilities::modifierState());
    // Control held for the shortcut itself is no request for the raw record.
    if (m_viaShortcut)
        modifiers &= ~0x200u;
    emit trigger_editor_helper(m_id, m_descriptor, modifiers);
}

bool TSlotRouter_KELVA::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Shortcut)
        return false;
    auto *action = qobject_cast<QAction *>(watched);
    auto *shortcut = static_cast<QShortcutEvent *>(event);
    if (!action || shortcut->isAmbiguous())
        return false;
    // activate triggers synchronously, so menuActionRouter sees the flag while it is set.
    // Returning true consumes the event and keeps the action from being triggered a second time.
    m_viaShortcut = true;
    action->activate(QAction::Trigger);
    m_viaShortcut = false;
    return true;
}

// ---------------------------------------------------------------- menu records

void CUserInterfaceServer_KELVA::UI_assignContext(QWidget *menuBar, QMdiArea *workspace)
{
    m_menuBar = menuBar;
    m_workspace = workspace;
    // Every TMenuMapInfo is deleted on each new context, so menus are rebuilt from scratch by
    // createUIElements.
    qDeleteAll(m_menus);
    m_menus.clear();
    if (!NS_Utilities::mainThreadRunning())
        return;
    IMemAPI *mem = memapi();
    // Hidden windows are destroyed only when there is no service or MAPI_closingDown(false)
    // answers Ok.
    if (!mem || mem->MAPI_closingDown(false) == KResult::Ok)
        destroyHiddenWindows();
}

TMenuMapInfo *CUserInterfaceServer_KELVA::UI_menuObject(const QString &name)
{
    return UI_menuObjectFromID(name, -1);
}

TMenuMapInfo *CUserInterfaceServer_KELVA::UI_menuObjectFromID(const QString &name, int id)
{
    // Menus are keyed by name alone, so the same name at two depths of different paths shares one
    // popup.
    TMenuMapInfo *info = m_menus.value(name);
    if (!info) {
        // Only the main thread may create widgets; off it an unknown name yields null.
        if (!NS_Utilities::mainThreadRunning())
            return nullptr;
        auto *popup = new QMenu(m_workspace.data());
        popup->setTitle(name);
        info = new TMenuMapInfo(popup, false, id);
        m_menus.insert(name, info);
    }
    // Each lookup overwrites the id, so the last caller wins. Example: two records under "&Edit"
    // with menuIds 3 and 7 leave the menu with id 7.
    info->id = id;
    if (info->popup)
        info->popup->menuAction()->setData(id);
    return info;
}

void CUserInterfaceServer_KELVA::UI_setupDefaultMenus()
{
    TMenuMapInfo *info =
        UI_menuObjectFromID(QCoreApplication::translate("@MacOSX", "&Windows"), kWindowsMenuId);
    QMenu *popup = info ? info->popup.data() : nullptr;
    if (!popup)
        return;
    QAction *separator = new QAction(popup);
    separator->setSeparator(true);
    // Inserted before the first existing action, or appended when the menu is empty. With the two
    // inserts below, the order becomes Close, Close All, separator, then any add-on items.
    popup->insertAction(popup->actions().value(0), separator);

    auto *closeAll = new QAction(QCoreApplication::translate("CUserInterfaceServer", "Close All"), popup);
    closeAll->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W));
    closeAll->setData(kCloseAllId);
    connect(closeAll, &QAction::triggered, this, qOverload<>(&CUserInterfaceServer_KELVA::doCloseAllWindows));
    popup->insertAction(separator, closeAll);
    m_closeAllId = kCloseAllId;

    auto *close = new QAction(QCoreApplication::translate("CUserInterfaceServer", "Close"), popup);
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    close->setData(kCloseId);
    connect(close, &QAction::triggered, this, qOverload<>(&CUserInterfaceServer_KELVA::doCloseWindow));
    popup->insertAction(closeAll, close);
    m_closeId = kCloseId;

    // UniqueConnection keeps repeated setups from connecting the handler twice.
    connect(popup, &QMenu::aboutToShow, this, &CUserInterfaceServer_KELVA::windowsMenuAboutToShow,
            Qt::UniqueConnection);
}

void CUserInterfaceServer_KELVA::windowsMenuAboutToShow()
{
    TMenuMapInfo *info =
        UI_menuObjectFromID(QCoreApplication::translate("CUserInterfaceServer", "&Windows"), kWindowsMenuId);
    QMdiArea *ws = m_workspace.data();
    QMenu *popup = info ? info->popup.data() : nullptr;
    if (!ws || !popup)
        return;
    // Close and Close All are enabled only while some frame and its widget are both visible.
    bool anyShown = false;
    const QList<QMdiSubWindow *> frames = ws->subWindowList();
    for (QMdiSubWindow *frame : frames)
        if (!frame->isHidden() && frame->widget() && !frame->widget()->isHidden())
            anyShown = true;
    if (QAction *close = findItem(popup, m_closeId))
        close->setEnabled(anyShown);
    if (QAction *closeAll = findItem(popup, m_closeAllId))
        closeAll->setEnabled(anyShown);
}

// ---------------------------------------------------------------- building the menus

void CompIMPInitialise_KELVA::createUIElements(CUserInterfaceServer_KELVA *server)
{
    if (!server || !NS_Utilities::mainThreadRunning())
        return;
    // The component mutex is held for the whole build, including every call into the add-ons.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    initializeAddOnModules(server);
    IMemAPI *service = m_memAPI.load();

    std::vector<TInfoPair *> pairs;
    if (TCompIMPInitialisePrivate *list = m_addOns.get()) {
        for (TAddOnDescriptor *descriptor : list->descriptors()) {
            IGenericEditorPluginInterface *addOn = descriptor->addOn;
            if (!addOn)
                continue;
            for (int id = 1, n = addOn->GP_editorCount(nullptr); id <= n; ++id) {
                TGP_Information *record = addOn->GP_rawInformation(id, nullptr);
                if (!record)
                    continue;
                // The name is a fixed char array that may lack a terminator. It is copied into a
                // zero-filled buffer one byte longer, so the service always gets a terminated
                // string.
                if (record->name[0] && service) {
                    char name[sizeof record->name + 1] = {0};
                    std::copy(record->name, record->name + sizeof record->name, name);
                    service->MAPI_registerWindowControl(name, record->addOnId, record->controlId);
                }
                // A record with no menu path still gives its descriptor the add-on id and is
                // released at once. It never enters the sort.
                if (!record->menuPath) {
                    descriptor->setIdentifier(record->addOnId);
                    addOn->GP_releaseInformation(record);
                    continue;
                }
                pairs.push_back(new TInfoPair{record, descriptor, quint32(id)});
            }
        }
    }
    std::sort(pairs.begin(), pairs.end(), SInfoPairSorter());

    for (TInfoPair *pair : pairs) {
        TGP_Information *record = pair->record;
        // The separator is the literal text "[/]". Example: "&Edit[/]Tools[/]Mixer" gives the
        // menus "&Edit" and "Tools" and the item "Mixer". A path of one part adds nothing, but its
        // record is still released below.
        const QStringList parts = record->menuPath->split(QStringLiteral("[/]"), Qt::SkipEmptyParts);
        if (parts.size() >= 2) {
            QWidget *parent = server->menuBar();
            QMenu *popup = nullptr;
            for (int i = 0; i + 1 < parts.size(); ++i) {
                TMenuMapInfo *info = server->UI_menuObjectFromID(parts.at(i), record->menuId);
                popup = info ? info->popup.data() : nullptr;
                // Each menu is inserted into its parent only once: the menu bar for the first
                // part, the previous popup after that. If a lookup fails, parent becomes null and
                // deeper menus are not attached.
                if (parent && popup && !info->inserted) {
                    info->inserted = true;
                    insertPopup(parent, popup, parts.at(i), info->id);
                }
                parent = popup;
            }
            if (popup) {
                if ((record->flags & TGP_Flags::Separator) && !popup->actions().isEmpty())
                    popup->addSeparator();
                // One router per item, owned by the server, carries the editor index and
                // descriptor to editor_helper.
                auto *router = new TSlotRouter_KELVA(pair->id, pair->descriptor, server);
                QAction *item = popup->addAction(parts.last());
                item->setShortcut(record->accelerator ? *record->accelerator : QKeySequence());
                item->setData(record->itemId);
                QObject::connect(item, &QAction::triggered, router, &TSlotRouter_KELVA::menuActionRouter);
                router->watch(item);
            }
        }
        // Every pair is released and deleted here, whether or not an item was made for it.
        pair->descriptor->setIdentifier(record->addOnId);
        pair->descriptor->addOn->GP_releaseInformation(record);
        delete pair;
    }

    // Added after the add-on items, so the window commands are inserted ahead of them in the
    // Windows menu.
    server->UI_setupDefaultMenus();
    doNotifyAboutUIEvent(0);
}
