/*
 * Provides the part mixer add-on's editor entry points: it reports a single editor with its menu
 * record, builds the mixer window and its page on the first GP_create, and afterwards only focuses
 * that window. It can also find the page again from a window. The window is held in a QPointer,
 * which empties when the window is deleted. When the page is destroyed it clears both cached
 * pointers through windowGone, and the add-on's destructor calls forgetAddOn so that a page which
 * outlives it stops calling back.
 */
#include "LayerAddOn.h"

#include "LayerIEditorExtensions.h"

#include "addons/common/PageStyle.h"
#include "utilities/WidgetHelpers.h"

#include <QPalette>

const char LayerAddOn::kImageCollection[] = ":/kelva/mainlayer";

namespace {
// Constructed along with the library's other static objects, so the collection is registered
// before any add-on call; GP_initialize registers it again.
const NS_Utilities::ImageCollectionRegistration g_images(QString::fromLatin1(LayerAddOn::kImageCollection));
} // namespace

// The page is told to stop reporting only while the page pointer and the cached window are both
// still set.
LayerAddOn::~LayerAddOn()
{
    // A window that outlives the add-on no longer reports to it.
    if (m_page && m_window)
        m_page->forgetAddOn();
}

KRESULT LayerAddOn::GP_initialize(IMemAPI *, IClientServices *services)
{
    NS_Utilities::registerImageCollection(QString::fromLatin1(kImageCollection));
    m_services = services;
    return KResult::Ok;
}

int LayerAddOn::GP_editorCount(KRESULT *error)
{
    if (error)
        *error = KResult::Ok;
    return 1;
}

// Only editor id 1 exists; any other id sets Fail and returns null. The record is allocated here
// and no pointer to it is kept.
TGP_Information *LayerAddOn::GP_inforamtion(int editorId, KRESULT *error)
{
    if (editorId != 1) {
        if (error)
            *error = KResult::Fail;
        return nullptr;
    }
    if (error)
        *error = KResult::Ok;
    auto *record = new TGP_Information;
    record->addOnId = AddOnIds::quuid(guid);
    const Menu windows(trMenu("&Windows"), 4, 80);
    const MenuEntry entry(windows, 3, 1131, QStringLiteral("Part Mixer"), trMenu("Part Mixer"), trMenu("Ctrl+1"));
    InitMenuInfo(record, windows, entry);
    // Only the title, shortcut, path and sort keys come from the menu entry.
    record->menuId = -1;
    record->itemId = -1;
    record->flags = TGP_Flags::Reuse | TGP_Flags::DefaultEditor;
    record->flags2 = TGP_Flags2::Keep;
    record->subId = 0;
    return record;
}

// The editor id is ignored. A call made while the window exists focuses that window and returns
// null with error Ok, so no second window is built while the first one lives.
QWidget *LayerAddOn::GP_create(int, KRESULT *error)
{
    if (error)
        *error = KResult::Ok;
    if (m_window) {
        m_window->setFocus();
        return nullptr;
    }
    auto *window = new TZantorScrollView<LayerAddOn>(
        nullptr, nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint,
        this, trDefault("Part Mixer"), 0);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setLineWidth(0);
    window->setFrameStyle(QFrame::NoFrame);
    window->setClosable(false);
    PageStyle::apply(window);

    // The page is a child of the viewport, so deleting the window deletes the page, and the page's
    // destructor then reports through windowGone.
    auto *page = new LayerIEditorExtensions(this, m_services, window->viewport(),
                                            qPrintable(trDefault("Channels")), Qt::WindowFlags(), 16,
                                            trDefault("Main Mixer Layer"), 1);
    {
        QPalette pal = page->palette();
        pal.setBrush(QPalette::Window, NS_Utilities::loadPixmap(QStringLiteral("zantor_MainMixerView.png")));
        page->setPalette(pal);
        page->setAutoFillBackground(true);
    }
    window->addChild(page, 0, 0);
    // The page's fixed 841 by 511 size gives an 843 by 513 window, and the fixed size stops the
    // user from resizing it.
    window->setMaximumSize(page->maximumWidth() + 2, page->maximumHeight() + 2);
    window->setFixedSize(window->maximumSize());
    window->setWindowTitle(trDefault("Part Mixer"));
    m_window = window;
    m_page = page;
    return window;
}

// The page is looked for as the viewport's first child, which is where GP_create adds it. A window
// that is not a scroll area, or whose first child is not the page, gives null while error still
// reads Ok.
IEditorExtensions *LayerAddOn::GP_extension(QWidget *window, KRESULT *error)
{
    if (error)
        *error = KResult::Ok;
    auto *area = qobject_cast<QAbstractScrollArea *>(window);
    if (!area)
        return nullptr;
    const QObjectList children = area->viewport()->children();
    if (children.isEmpty())
        return nullptr;
    auto *page = qobject_cast<LayerIEditorExtensions *>(children.first());
    return page ? static_cast<IEditorExtensions *>(page) : nullptr;
}

// A page other than the cached one leaves the cache as it is.
void LayerAddOn::windowGone(LayerIEditorExtensions *page)
{
    if (page != m_page)
        return;
    m_page = nullptr;
    m_window = nullptr;
}
