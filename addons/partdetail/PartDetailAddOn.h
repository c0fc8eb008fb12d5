// The part detail add-on: editors 1-16 are the "&Windows" > "Part Detail " >
// "Part n" menu items, 17-32 open part n - 16 from outside the menus (closing
// the other part windows first). Every opening builds a new window; the
// component keeps one per part.
//
// GUI thread, except where IGenericEditorPluginInterface says otherwise.
#pragma once

#include "addons/common/DetailAddOnBase.h"

#include <QPointer>
#include <QWidget>
#include <QSet>

class PartDetailIEditorExtensions;

class PartDetailAddOn : public DetailAddOnBase
{
public:
    static const K_GUID &guid();

    PartDetailAddOn();

    int GP_editorCount(KRESULT *error) override;
    TGP_Information *GP_inforamtion(int editorId, KRESULT *error) override;
    QWidget *GP_create(int subId, KRESULT *error) override;
    // The page of a window this add-on built; null for any other widget.
    IEditorExtensions *GP_extension(QWidget *window, KRESULT *error) override;

    void pageDestroyed(PartDetailIEditorExtensions *page);

    static QString imageFolder();

protected:
    ~PartDetailAddOn() override;

private:
    // The pages alive, told when the add-on goes first.
    QSet<PartDetailIEditorExtensions *> m_pages;
};
