// What the detail add-ons (common detail, part detail) share: the window
// frame, the client services, and finding the page in a window the add-on
// built. Each add-on keeps its image collection registered for as long as
// its library is loaded (NS_Utilities::ImageCollectionRegistration) and
// answers GP_extension in its own source, where its page class is complete.
//
// GUI thread, except where IGenericEditorPluginInterface says otherwise.
#pragma once

#include "addons/common/AddOnFrame.h"
#include "addons/common/TZantorScrollView.h"
#include "utilities/WidgetHelpers.h"

#include <QObject>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <utility>

namespace DetailAddOn {

// Qt 3's customised frame with border, title and system menu.
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
    | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// A new, still empty window for one of addOn's pages; it goes when closed.
template <class AddOn>
TZantorScrollView<AddOn> *newWindow(AddOn *addOn, const char *macName, int id)
{
    auto *window = new TZantorScrollView<AddOn>(nullptr, nullptr, kWindowFlags, addOn,
                                                QApplication::translate("@MacOSX", macName), id);
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    window->setLineWidth(0);
    window->setFrameStyle(QFrame::NoFrame);
    return window;
}

// Puts page into window and fits the window to it, no larger.
template <class AddOn>
void placePage(TZantorScrollView<AddOn> *window, QWidget *page, const QString &title)
{
    window->addChild(page, 0, 0);
    window->setMaximumSize(page->maximumWidth() + 2, page->maximumHeight() + 2);
    window->setFixedSize(window->maximumSize());
    window->setWindowTitle(title);
}

// The page of a window built by newWindow and placePage: the first child of
// the window's viewport, when that is a Page; null for any other widget.
// Only the add-on's own source instantiates it, so its header need not see
// the page class.
template <class Page>
IEditorExtensions *pageOf(QWidget *window, KRESULT *error)
{
    if (error)
        *error = KResult::Ok;
    auto *area = qobject_cast<QScrollArea *>(window);
    if (!area || !area->viewport())
        return nullptr;
    const QObjectList &children = area->viewport()->children();
    if (children.isEmpty())
        return nullptr;
    auto *page = dynamic_cast<Page *>(children.first());
    return page ? static_cast<IEditorExtensions *>(page) : nullptr;
}

} // namespace DetailAddOn

class DetailAddOnBase : public AddOnFrame
{
public:
    KRESULT GP_initialize(IMemAPI *, IClientServices *services) override
    {
        NS_Utilities::registerImageCollection(m_imageFolder);
        m_services = services;
        return KResult::Ok;
    }
    KRESULT GP_uiEvent(unsigned int) override { return KResult::Ok; }

    IClientServices *clientServices() const { return m_services; }

protected:
    explicit DetailAddOnBase(QString imageFolder) : m_imageFolder(std::move(imageFolder)) {}
    ~DetailAddOnBase() override = default;

    IClientServices *m_services = nullptr;

private:
    QString m_imageFolder;
};
