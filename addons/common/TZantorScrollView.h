// The window around every editor page: a scroll area whose viewport holds
// the page as its first child (the component finds a page's
// IEditorExtensions there), which keeps Tab and Shift+Tab inside the page
// and, when made not closable, only hides when it is closed without
// deletion. T is the add-on class that builds the window; it is not used.
//
// GUI thread only.
#pragma once

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <algorithm>

template <class T>
class TZantorScrollView : public QScrollArea
{
public:
    // The add-on, the caption and the last argument are accepted and not
    // used: the add-on sets the caption once the page is in place.
    TZantorScrollView(QWidget *parent, const char *name, Qt::WindowFlags flags, T *addOn, const QString &caption,
                      int)
        : QScrollArea(parent)
    {
        Q_UNUSED(addOn);
        Q_UNUSED(caption);
        if (name)
            setObjectName(QString::fromLatin1(name));
        if (flags)
            setWindowFlags(flags);
        setFocusPolicy(Qt::NoFocus);
        setFocusProxy(nullptr);
    }

    // Places the page into the viewport at (x, y); the page keeps its own
    // size. The viewport's first child is the page from then on.
    void addChild(QWidget *page, int x = 0, int y = 0)
    {
        setWidgetResizable(false);
        setWidget(page);
        page->move(x, y);
    }

    void setClosable(bool closable) { m_closable = closable; }
    bool isClosable() const { return m_closable; }

    // A window that is not closable only hides when closed without deletion
    // (its frame in the workspace hides with it) and reports success.
    // Otherwise it closes, deleted when alsoDelete is set or it was made to
    // be deleted on close.
    bool close(bool alsoDelete)
    {
        if (!m_closable && !alsoDelete) {
            if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
                frame->close();
            else
                hide();
            return true;
        }
        if (alsoDelete)
            setAttribute(Qt::WA_DeleteOnClose, true);
        m_deleting = alsoDelete;
        QPointer<TZantorScrollView> alive(this);
        const bool closed = QWidget::close();
        if (alive)
            m_deleting = false;
        return closed;
    }
    using QWidget::close;

    // False for the window itself, null and the viewport; true for a widget
    // whose parent is the viewport; else the answer for its parent.
    bool isChild(QWidget *w) const
    {
        for (int depth = 0; w && depth < 256; ++depth) {
            if (w == this || w == viewport())
                return false;
            QWidget *parent = w->parentWidget();
            if (parent == viewport())
                return true;
            w = parent;
        }
        return false;
    }

    int originY() const { return m_originY; }
    int lastY() const { return m_lastY; }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // However the close was asked for (the workspace closing the frame,
        // "Close All", the frame's own button), a window that is not
        // closable stays: it and its frame are only hidden.
        if (!m_closable && !m_deleting) {
            setAttribute(Qt::WA_DeleteOnClose, false);
            if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
                frame->setAttribute(Qt::WA_DeleteOnClose, false);
            event->accept();
            return;
        }
        QScrollArea::closeEvent(event);
    }

    // A window moved down its workspace may grow by as much as it moved, so
    // its page is not cut off at the workspace's lower edge; a window moved
    // above where it was first focused is left alone.
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget *outer = qobject_cast<QMdiSubWindow *>(parentWidget());
        if (!outer)
            outer = this;
        const int y = outer->pos().y();
        if (m_originY == -1) {
            m_originY = y;
            m_lastY = y;
        } else if (y != m_lastY && m_originY <= y) {
            const long long grown = static_cast<long long>(maximumHeight()) + (y - m_lastY);
            setMaximumHeight(int(std::clamp<long long>(grown, minimumHeight(), QWIDGETSIZE_MAX)));
            m_lastY = y;
        }
        QScrollArea::focusInEvent(event);
    }

    // Tab and Shift+Tab walk the page's controls and wrap around inside it,
    // never leaving for another window of the workspace.
    bool focusNextPrevChild(bool next) override
    {
        if (!viewport())
            return false;
        QWidget *current = QApplication::focusWidget();
        if (!current || !isChild(current))
            current = focusWidget();
        if (!current)
            current = this;
        QWidget *first = nullptr;
        QWidget *w = current;
        // The focus chain is a ring; the bound only guards against a broken one.
        for (int steps = 0; steps < 100000; ++steps) {
            w = next ? w->nextInFocusChain() : w->previousInFocusChain();
            if (!w)
                break;
            if (!first) {
                first = w;
            } else if (w == first) {
                first->setFocus();
                return true;
            }
            if (w != viewport() && w != this && isChild(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus
                && !w->focusProxy() && w->isVisibleTo(this) && w->isVisible() && w->isEnabled()) {
                w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        return false;
    }

private:
    int m_originY = -1;
    int m_lastY = -1;
    bool m_closable = true;
    bool m_deleting = false;
};
