// Opening editors: the one routine every window and every one-shot action
// of the editor goes through, and the placement of windows in the workspace.
#include "genericeditor/CUserInterfaceServer_KELVA.h"

#include "appserver/CAppServer.h"
#include "genericeditor/CompIMPInitialise_KELVA.h"
#include "genericeditor/TAddOnDescriptor.h"
#include "interfaces/IGenericEditorPluginInterface.h"
#include "interfaces/IMemAPI.h"
#include "memapi/MemoryLock.h"
#include "utilities/Utilities.h"

#include <QCoreApplication>
#include <QLayout>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStringList>
#include <QWidget>

namespace {

// A widget's own font grows by a quarter, rounded as the design does; the
// children first, then the widget.
void scaleFonts(QWidget *widget)
{
    const QList<QWidget *> children = widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        scaleFonts(child);
    if (!widget->testAttribute(Qt::WA_SetFont))
        return;
    QFont font = widget->font();
    if (font.pointSize() <= 0)
        return;
    font.setPointSize(int(font.pointSize() * 1.25 + 0.5));
    widget->setFont(font);
}

} // namespace

namespace THack {

void makeItToolWindow(QWidget *widget, bool stayOnTop)
{
    if (!widget)
        return;
    Qt::WindowFlags flags = widget->windowFlags() | Qt::Tool;
    if (stayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    widget->setWindowFlags(flags);
}

} // namespace THack

void CUserInterfaceServer_KELVA::editor_helper(quint32 id, TAddOnDescriptor *descriptor, quint32 flags)
{
    editor_helper(true, id, descriptor, nullptr, nullptr, flags);
}

void CUserInterfaceServer_KELVA::editor_helper(bool show, unsigned int id, TAddOnDescriptor *descriptor,
                                               QWidget **out, const QRect *geometry, unsigned int flags)
{
    if (out)
        *out = nullptr;
    IMemAPI *mem = memapi();
    if (!descriptor || !descriptor->addOn || !mem || !NS_Utilities::mainThreadRunning())
        return;
    BusyScope busy(this);
    const bool raw = (flags & OpenRaw) != 0;
    IGenericEditorPluginInterface *addOn = descriptor->addOn;

    QList<int> ids;
    if (id != 0)
        ids.append(int(id));
    else
        for (int i = 1, n = addOn->GP_editorCount(nullptr); i <= n; ++i)
            ids.append(i);

    for (int editorId : ids) {
        TGP_Information *record =
            raw ? addOn->GP_rawInformation(editorId, nullptr) : addOn->GP_inforamtion(editorId, nullptr);
        if (!record)
            continue;
        IGenericEditorPluginInterface *working = record->creator ? record->creator : addOn;
        if (id == 0 && !(record->flags & TGP_Flags::DefaultEditor)) {
            working->GP_releaseInformation(record);
            continue;
        }
        const uint8_t recordFlags = record->flags;
        const uint8_t recordFlags2 = record->flags2;
        const bool quiet = (recordFlags & TGP_Flags::Quiet) != 0;
        const bool action = (recordFlags & TGP_Flags::Action) != 0;
        const int subId = record->subId >= 1 ? record->subId : (editorId & 0x3FFF);
        const QString key = windowKey(subId, record->addOnId);

        if (recordFlags2 & TGP_Flags2::CloseSiblings) {
            for (int j = 1, n = working->GP_editorCount(nullptr); j <= n; ++j) {
                if (j == editorId)
                    continue;
                TGP_Information *sibling =
                    raw ? working->GP_rawInformation(j, nullptr) : working->GP_inforamtion(j, nullptr);
                if (!sibling)
                    continue;
                QWidget *open = nullptr;
                CS_isEditorOpened(sibling->addOnId, j, &open);
                working->GP_releaseInformation(sibling);
                if (open)
                    CS_closeEditor(open);
            }
        }

        // A quiet editor opens without the memory lock. It is taken after the
        // siblings closed: closing lets pending events run.
        IMemAPI *lockedMem = quiet ? nullptr : mem;
        MemoryLock lock(lockedMem);

        const int selectValue = record->selectValue;
        working->GP_releaseInformation(record);
        record = nullptr;

        QPointer<QWidget> existing = m_windows.value(key);
        if (!action && !quiet)
            CAppServer::PrepareForBusyAction();

        QPointer<QWidget> created;
        if (!((recordFlags & TGP_Flags::Reuse) && existing) && m_workspace)
            created = working->GP_create(subId, nullptr);

        bool keep = false;
        bool tool = false;
        if (created) {
            if (!action && (recordFlags & TGP_Flags::ToolWindow)) {
                THack::makeItToolWindow(created, true);
                tool = true;
            }
            created->setFont(QFont(QStringLiteral("Arial"), 8));
            scaleFonts(created);
            if (!existing) {
                if (recordFlags2 & TGP_Flags2::Keep) {
                    created->setAttribute(Qt::WA_DeleteOnClose, false);
                    keep = true;
                }
                m_windows.insert(key, created.data());
            }
            trackWindow(created, subId);
        }

        QPointer<QWidget> window = created ? created : existing;
        IEditorExtensions *extension = nullptr;
        if (created) {
            extension = working->GP_extension(created, nullptr);
            if (extension)
                extension->EX_postInitialize(mem);
        }

        if (action && !((recordFlags & TGP_Flags::ReturnWidget) && out)) {
            lock.unlock();
            if (created) {
                if (extension)
                    extension->EX_execute();
                if (created)
                    created->deleteLater();
            }
            return;
        }

        if (!action && window)
            placeWindow(window, geometry, keep, tool);

        lock.unlock();
        if (!window)
            continue;
        if (out)
            *out = window;
        working->GP_selectSubId(window, selectValue ? selectValue : (editorId & 0x3FFF));
        if (show && window) {
            const QRect remembered = m_geometry.value(key);
            if (isHiddenWindow(window) && remembered.isValid()) {
                resizeWindow(window, remembered.size());
                if (QMdiSubWindow *frame = frameOf(window))
                    frame->move(remembered.topLeft());
            }
            showAndActivate(window);
        }
    }
}

void CUserInterfaceServer_KELVA::placeWindow(QWidget *window, const QRect *geometry, bool keep, bool tool)
{
    QMdiArea *ws = m_workspace.data();
    if (!window->parentWidget() && ws) {
        // The frame takes the window at the size its add-on gave it (or its
        // preferred size), as the workspace of the design kept a window's size.
        const QSize own = window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
        Qt::WindowFlags frameFlags = Qt::SubWindow;
        // A window that cannot change its size has nothing to maximise.
        if (window->minimumSize() == window->maximumSize())
            frameFlags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
        if (tool)
            frameFlags |= Qt::WindowStaysOnTopHint;
        QMdiSubWindow *frame = ws->addSubWindow(window, frameFlags);
        // A kept window only hides when closed; every other one goes with its frame.
        frame->setAttribute(Qt::WA_DeleteOnClose, !keep);
        // Ctrl+W belongs to the workspace's "Close"; the frame's own menu
        // would make it ambiguous, and then neither would act.
        if (QMenu *frameMenu = frame->systemMenu()) {
            const QList<QAction *> actions = frameMenu->actions();
            for (QAction *action : actions) {
                QList<QKeySequence> keys = action->shortcuts();
                if (keys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_W)) > 0)
                    action->setShortcuts(keys);
            }
        }
        watchFrame(window, frame);
        frame->move(0, 0);
        frame->show();
        window->show();
        // The frame lays its window out now, so sizes read below are real.
        if (frame->layout())
            frame->layout()->activate();
        if (own.isValid())
            resizeWindow(window, own);
    }
    if (!geometry)
        return;
    QMdiSubWindow *frame = frameOf(window);
    if (!frame) {
        window->resize(geometry->size());
        return;
    }
    frame->move(geometry->topLeft());
    const QSize border = decoration(frame);
    QWidget *area = frame->parentWidget();
    if (geometry->topLeft() == QPoint(0, 0) && area && geometry->size() + border == area->size())
        frame->showMaximized();
    else
        resizeWindow(window, geometry->size());
}

QSize CUserInterfaceServer_KELVA::decoration(const QMdiSubWindow *frame)
{
    const QMargins m = frame->contentsMargins();
    return QSize(m.left() + m.right(), m.top() + m.bottom());
}

void CUserInterfaceServer_KELVA::resizeWindow(QWidget *window, const QSize &size)
{
    QMdiSubWindow *frame = frameOf(window);
    if (!frame) {
        window->resize(size);
        return;
    }
    // The frame's decoration around the window stays as it is. It is read
    // from the frame's margins, not from the window's size inside it: on a
    // real display the frame lays its window out only once it is exposed, so
    // until then the window's size says nothing about the frame.
    frame->resize(size + decoration(frame));
    if (frame->layout())
        frame->layout()->activate();
}

void CUserInterfaceServer_KELVA::showAndActivate(QWidget *window)
{
    QMdiSubWindow *frame = frameOf(window);
    if (frame)
        frame->show();
    window->show();
    if (QMdiArea *ws = m_workspace.data())
        if (frame && frame->mdiArea() == ws)
            ws->setActiveSubWindow(frame);
    window->setFocus();
}

QWidget *CUserInterfaceServer_KELVA::open_any_editor(const QString &key, const QRect *geometry, unsigned int flags)
{
    const QStringList parts = key.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (parts.size() < 2 || !m_component)
        return nullptr;
    BusyScope busy(this);
    const QUuid addOn(parts.at(1));
    const int editorId = parts.at(0).toInt();
    QWidget *opened = nullptr;
    // The opening takes the memory lock for what it needs it for, as when a
    // user opens the editor.
    m_component->createEditorByCLSID(flags, true, addOn, editorId, &opened, this, geometry);
    QPointer<QWidget> window(opened);
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return window.data();
}
