// The common detail add-on: one editor (id 1, "&Windows" > "Common Detail",
// Ctrl+2) whose window holds the common detail page. At most one window
// exists; a second opening focuses it.
//
// GUI thread, except where IGenericEditorPluginInterface says otherwise.
#pragma once

#include "addons/common/DetailAddOnBase.h"
#include "addons/commondetail/CommonDetail.h"

#include <QPointer>
#include <QWidget>

class CommonDetailIEditorExtensions;

class CommonDetailAddOn : public DetailAddOnBase
{
public:
    static const K_GUID &guid();

    CommonDetailAddOn();

    int GP_editorCount(KRESULT *error) override;
    TGP_Information *GP_inforamtion(int editorId, KRESULT *error) override;
    QWidget *GP_create(int subId, KRESULT *error) override;
    // The page of a window this add-on built; null for any other widget.
    IEditorExtensions *GP_extension(QWidget *window, KRESULT *error) override;

    // The window this add-on built, while its page lives.
    QWidget *cachedWindow() const { return m_window.data(); }
    // Called by the page as it goes: the next opening builds a new window.
    void pageDestroyed(CommonDetailIEditorExtensions *page);

    // The selectors' choices, kept for the windows to come.
    SelectorLists &selectorLists() { return m_selectorLists; }

    // The image collection's resource folder.
    static QString imageFolder();

protected:
    ~CommonDetailAddOn() override;

private:
    QPointer<QWidget> m_window;
    QPointer<CommonDetailIEditorExtensions> m_page;
    SelectorLists m_selectorLists;
};
