#include "addons/commondetail/CommonDetailAddOn.h"

#include "addons/commondetail/CommonDetailIEditorExtensions.h"

#include "addons/common/PageStyle.h"
#include "addons/common/TZantorScrollView.h"
#include "interfaces/AddOnIdentifiers.h"
#include "utilities/WidgetHelpers.h"

#include <QScrollArea>

namespace {

// The images are found from the moment the library is loaded until it goes.
struct ImageCollection
{
    ImageCollection() { NS_Utilities::registerImageCollection(CommonDetailAddOn::imageFolder()); }
    ~ImageCollection() { NS_Utilities::unregisterImageCollection(CommonDetailAddOn::imageFolder()); }
};
const ImageCollection imageCollection;

// Qt 3's customised frame with border, title and system menu.
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
    | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

} // namespace

const K_GUID &CommonDetailAddOn::guid()
{
    static const K_GUID id = AddOnIds::CommonDetailAddOn;
    return id;
}

QString CommonDetailAddOn::imageFolder()
{
    return QStringLiteral(":/kelva/commondetail");
}

CommonDetailAddOn::CommonDetailAddOn() = default;

CommonDetailAddOn::~CommonDetailAddOn()
{
    if (m_page)
        m_page->forgetAddOn();
}

KRESULT CommonDetailAddOn::GP_initialize(IMemAPI *, IClientServices *services)
{
    NS_Utilities::registerImageCollection(imageFolder());
    m_services = services;
    return KResult::Ok;
}

int CommonDetailAddOn::GP_editorCount(KRESULT *error)
{
    if (error)
        *error = KResult::Ok;
    return 1;
}

TGP_Information *CommonDetailAddOn::GP_inforamtion(int editorId, KRESULT *error)
{
    if (editorId != 1) {
        if (error)
            *error = KResult::Fail;
        return nullptr;
    }
    auto *record = new TGP_Information;
    record->addOnId = AddOnIds::quuid(guid());
    const Menu windows(trMenu("&Windows"), 4, 80);
    InitMenuInfo(record, windows,
                 MenuEntry(windows, 4, 1130, QStringLiteral("Common Detail"), trMenu("Common Detail"),
                           trMenu("Ctrl+2")));
    record->menuId = -1;
    record->itemId = -1;
    record->flags = TGP_Flags::Reuse;
    record->flags2 = TGP_Flags2::Keep;
    record->subId = 0;
    if (error)
        *error = KResult::Ok;
    return record;
}

QWidget *CommonDetailAddOn::GP_create(int, KRESULT *error)
{
    if (error)
        *error = KResult::Ok;
    if (m_window) {
        m_window->setFocus();
        return nullptr;
    }
    auto *window = new TZantorScrollView<CommonDetailAddOn>(nullptr, nullptr, kWindowFlags, this,
                                                            QApplication::translate("@MacOSX", "CommonDetail"), 0);
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    window->setLineWidth(0);
    window->setFrameStyle(QFrame::NoFrame);
    auto *page = new CommonDetailIEditorExtensions(this, nullptr, nullptr, {}, QStringLiteral("Common Detail"),
                                                   m_services);
    window->addChild(page, 0, 0);
    window->setMaximumSize(page->maximumWidth() + 2, page->maximumHeight() + 2);
    window->setFixedSize(window->maximumSize());
    window->setWindowTitle(trDefault("Common Detail "));
    PageStyle::apply(window);
    m_window = window;
    m_page = page;
    return window;
}

IEditorExtensions *CommonDetailAddOn::GP_extension(QWidget *window, KRESULT *error)
{
    if (error)
        *error = KResult::Ok;
    auto *area = qobject_cast<QScrollArea *>(window);
    if (!area || !area->viewport())
        return nullptr;
    const QObjectList &children = area->viewport()->children();
    if (children.isEmpty())
        return nullptr;
    auto *page = dynamic_cast<CommonDetailIEditorExtensions *>(children.first());
    return page ? static_cast<IEditorExtensions *>(page) : nullptr;
}

void CommonDetailAddOn::pageDestroyed(CommonDetailIEditorExtensions *)
{
    m_window = nullptr;
    m_page = nullptr;
}
