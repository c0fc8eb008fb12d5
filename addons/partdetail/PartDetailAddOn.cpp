/*
 * Registers the add-on's picture folder and answers the host's editor queries: 32 editor records,
 * and window creation that wraps a new PartDetailIEditorExtensions page for the part. The add-on
 * keeps a set of live pages, added to in GP_create and removed from through pageDestroyed. Its
 * destructor can then cut each remaining page's link back to it.
 */
#include "addons/partdetail/PartDetailAddOn.h"

#include "addons/partdetail/PartDetailIEditorExtensions.h"

#include "addons/common/PageStyle.h"
#include "interfaces/AddOnIdentifiers.h"

namespace {

// A namespace-scope object, constructed during the module's static initialization.
const NS_Utilities::ImageCollectionRegistration imageCollection(PartDetailAddOn::imageFolder());

constexpr int kParts = 16;

} // namespace

const K_GUID &PartDetailAddOn::guid()
{
    static const K_GUID id = AddOnIds::PartDetailAddOn;
    return id;
}

QString PartDetailAddOn::imageFolder()
{
    return QStringLiteral(":/kelva/partdetail");
}

PartDetailAddOn::PartDetailAddOn() : DetailAddOnBase(imageFolder()) {}

// Pages can outlive the add-on. Cutting their link stops their destructors from calling
// pageDestroyed on a freed add-on.
PartDetailAddOn::~PartDetailAddOn()
{
    for (PartDetailIEditorExtensions *page : std::as_const(m_pages))
        page->forgetAddOn();
}

int PartDetailAddOn::GP_editorCount(KRESULT *error)
{
    if (error)
        *error = KResult::Ok;
    return 2 * kParts;
}

// For example, editor 5 is menu item "Part 5" at position 8 (5 + 3) with subId 0. Editor 20 is
// part 4, with subId 4 and no menu group.
TGP_Information *PartDetailAddOn::GP_inforamtion(int editorId, KRESULT *error)
{
    if (editorId < 1 || editorId > 2 * kParts) {
        if (error)
            *error = KResult::Fail;
        return nullptr;
    }
    auto *record = new TGP_Information;
    record->addOnId = AddOnIds::quuid(guid());
    record->flags = TGP_Flags::Reuse;
    if (editorId <= kParts) {
        const QString part = QString::number(editorId);
        record->title = new QString(trDefault("Part Detail ") + part);
        record->menuPath = new QString(trMenu("&Windows") + QStringLiteral("[/]") + trDefault("Part Detail ")
                                       + QStringLiteral("[/]") + trDefault("Part ") + part);
        record->menuGroup = 100;
        record->itemPosition = uint16_t(editorId + 3);
        record->flags2 = TGP_Flags2::Keep;
        record->subId = 0;
    } else {
        // A part's page opened from outside the menus: the same window as the
        // menu item's, with the other part windows closed first.
        const int part = editorId - kParts;
        record->title = new QString(trDefault("Part Detail ") + QString::number(part));
        record->menuGroup = 0;
        record->itemPosition = 0;
        record->flags2 = TGP_Flags2::Keep | TGP_Flags2::CloseSiblings;
        record->subId = part;
    }
    if (error)
        *error = KResult::Ok;
    return record;
}

// A subId above 16 maps back by 16, so 20 gives part 4 and layer 3. The window name and the page
// caption use the raw subId; the placed title uses the part.
QWidget *PartDetailAddOn::GP_create(int subId, KRESULT *error)
{
    if (error)
        *error = KResult::Ok;
    const int part = subId > kParts ? subId - kParts : subId;
    auto *window = DetailAddOn::newWindow(this, "PartDetail", subId - 1);
    auto *page = new PartDetailIEditorExtensions(this, nullptr, nullptr, {}, trDefault("Part Detail ") + QString::number(subId),
                                                 m_services);
    DetailAddOn::placePage(window, page, trDefault("Part Detail ") + QString::number(part));
    page->setLayerNumber(part - 1);
    PageStyle::apply(window);
    m_pages.insert(page);
    return window;
}

IEditorExtensions *PartDetailAddOn::GP_extension(QWidget *window, KRESULT *error)
{
    return DetailAddOn::pageOf<PartDetailIEditorExtensions>(window, error);
}

void PartDetailAddOn::pageDestroyed(PartDetailIEditorExtensions *page)
{
    m_pages.remove(page);
}
