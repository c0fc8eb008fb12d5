#include "appserver/CForeignWindowWrapper_KELVA.h"

#include <QKeyEvent>

namespace {

// Borderless, its own decoration: the host's window frames it.
constexpr Qt::WindowFlags kWrapperFlags = Qt::Window | Qt::FramelessWindowHint | Qt::CustomizeWindowHint;

} // namespace

CForeignWindowWrapper_KELVA::CForeignWindowWrapper_KELVA(WId handle, const QPoint *position, const QSize *size)
    : QMainWindow(nullptr, kWrapperFlags)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StaticContents);
    // The page inside paints everything; no background is cleared first.
    setAttribute(Qt::WA_NoSystemBackground);
    // No menu of tool bars and dock widgets.
    setContextMenuPolicy(Qt::NoContextMenu);
    mySetParent(handle, position, size, true);
    setAcceptDrops(true);
}

CForeignWindowWrapper_KELVA::~CForeignWindowWrapper_KELVA() = default;

void CForeignWindowWrapper_KELVA::dropHelper()
{
    // The wrapper leaves the helper before it goes, or it would go with it.
    if (m_helper && parentWidget() == m_helper) {
        QMainWindow::hide();
        setParent(nullptr, kWrapperFlags);
        move(0, 0);
    }
    delete m_helper;
    m_helper = nullptr;
    // The host's window itself stays; only Qt's view of it goes.
    delete m_foreign;
    m_foreign = nullptr;
}

void CForeignWindowWrapper_KELVA::mySetParent(WId handle, const QPoint *position, const QSize *size, bool)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const QPoint at = position ? *position : QPoint(0, 0);
    const QSize extent = size ? *size : QSize(0, 0);
    if (handle == m_handle)
        return;
    // Its own window cannot hold it: a window inside itself is no host.
    if (handle && testAttribute(Qt::WA_WState_Created) && handle == internalWinId())
        return;

    if (handle) {
        QWidget *owner = QWidget::find(handle);
        if (owner && owner != this) {
            m_handle = 0;
            setParent(owner);   // a child now, hidden until shown
            move(0, 0);
            return;
        }
    }

    m_handle = handle;
    if (handle) {
        dropHelper();
        // Qt 6 ignores a native handle given to QWidget::create: the host's
        // window is taken in as a foreign QWindow and the helper embedded in it.
        m_foreign = QWindow::fromWinId(handle);
        m_helper = new QMainWindow(nullptr, Qt::Window | Qt::FramelessWindowHint);
        m_helper->setAttribute(Qt::WA_NativeWindow);
        m_helper->winId();
        m_helper->windowHandle()->setParent(m_foreign);
        // Placed at the content region's origin, which is (0, 0) of the
        // host's window for an embedded child.
        m_helper->setGeometry(0, 0, extent.width(), extent.height());
        setParent(m_helper, Qt::Widget);
        move(0, 0);
        m_helper->show();
        show();
    }
    if (m_handle) {
        setGeometry(at.x(), at.y(), extent.width(), extent.height());
        raise();
    }
    if (!m_handle && m_helper) {
        dropHelper();
        QMainWindow::hide();
    }
}

void CForeignWindowWrapper_KELVA::resize(int w, int h)
{
    if (m_helper)
        m_helper->setGeometry(0, 0, w, h);
    QMainWindow::resize(w, h);
}

void CForeignWindowWrapper_KELVA::resize(const QSize &size)
{
    resize(size.width(), size.height());
}

void CForeignWindowWrapper_KELVA::hide()
{
    emit aboutToHide();
    QMainWindow::hide();
}

void CForeignWindowWrapper_KELVA::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}

void CForeignWindowWrapper_KELVA::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore();
}
