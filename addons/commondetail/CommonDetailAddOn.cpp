/*
 * Provides the common detail editor to the host: one editor, whose menu entry and creation record
 * come from GP_inforamtion. GP_create builds at most one window, remembering it and its page in
 * guarded pointers. The page reports its destruction through pageDestroyed, and the add-on's
 * destructor clears the page's back pointer, so neither side calls the other once it is gone. The
 * selector lists live here so that later windows reuse them.
 */
#include "addons/commondetail/CommonDetailAddOn.h"

#include "addons/commondetail/CommonDetailIEditorExtensions.h"

#include "addons/common/PageStyle.h"
#include "interfaces/AddOnIdentifiers.h"

namespace {
// Registered during the library's static initialization, before any window loads a picture from
// the folder.
const NS_Utilities::ImageCollectionRegistration imageCollection(CommonDetailAddOn::imageFolder());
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

CommonDetailAddOn::CommonDetailAddOn() : DetailAddOnBase(imageFolder()) {}

CommonDetailAddOn::~CommonDetailAddOn()
{
    // Clears the page's back pointer so it no longer reaches this add-on.
    if (m_page)
        m_page->forgetAddOn();
}

int CommonDetailAddOn::GP_editorCount(KRESULT *error)
{
    if (error)
        *error = KResult::Ok;
    return 1;
}

TGP_Information *CommonDetailAddOn::GP_inforamtion(int editorId, KRESULT *error)
{
    // Only editor id 1 exists; any other id fails with a null record.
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
    // A second request focuses the existing window and returns null instead of a new one.
    if (m_window) {
        m_window->setFocus();
        return nullptr;
    }
    auto *window = DetailAddOn::newWindow(this, "CommonDetail", 0);
    auto *page = new CommonDetailIEditorExtensions(this, nullptr, nullptr, {}, QStringLiteral("Common Detail"),
                                                   m_services);
    DetailAddOn::placePage(window, page, trDefault("Common Detail "));
    PageStyle::apply(window);
    // Both guarded pointers also become null by themselves when their objects are destroyed.
    m_window = window;
    m_page = page;
    return window;
}

IEditorExtensions *CommonDetailAddOn::GP_extension(QWidget *window, KRESULT *error)
{
    return DetailAddOn::pageOf<CommonDetailIEditorExtensions>(window, error);
}

void CommonDetailAddOn::pageDestroyed(CommonDetailIEditorExtensions *)
{
    m_window = nullptr;
    m_page = nullptr;
}
