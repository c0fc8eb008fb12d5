// What the bound controls of this library share besides their proxy base:
// the page lookup for the wheel's focus hand-off, the repaint-when-visible
// helper of the image setters, the image cache a window may offer its
// controls, and the Qt 3 button-state type of the signal texts.
#pragma once

#include "widgets/widgets_global.h"

#include <QMap>
#include <QMutex>
#include <QString>
#include <QWidget>

// The keyboard modifiers and mouse buttons of an event as Qt 3 button-state
// bits (left 1, right 2, middle 4, Shift 0x100, Control 0x200, Alt 0x400);
// -1 in a required state means any. The signal texts name this type.
typedef int ButtonState;
namespace KelvaButton {
enum : int { NoButton = 0, LeftButton = 1, RightButton = 2, MidButton = 4,
             ShiftButton = 0x100, ControlButton = 0x200, AltButton = 0x400 };
}

// GUI thread. The first widget from w up through its parents that is also a
// T (a page or editor window for T = IEditorExtensions), or null.
template <class T>
QWidget *rootObjectOfClass(QWidget *w)
{
    for (; w; w = w->parentWidget())
        if (dynamic_cast<T *>(w))
            return w;
    return nullptr;
}

namespace NS_Utilities {
// GUI thread. Repaints a visible widget at once; false for null or hidden.
template <class T>
bool geometry_change(T *w)
{
    if (!w || !w->isVisible())
        return false;
    w->update();
    return true;
}
} // namespace NS_Utilities

// An item shared through a TCacheServer; reference counted by its users.
class KELVA_WIDGETS_EXPORT TCachedData
{
public:
    TCachedData() = default;
    virtual ~TCachedData();

    int m_refCount = 0;
    QString m_key;
};

// A mixin for window classes that share images between their controls. The
// server owns the items it holds.
class KELVA_WIDGETS_EXPORT TCacheServer
{
public:
    TCacheServer() = default;
    virtual ~TCacheServer();

    // GUI thread. The first ancestor widget of w (w itself excluded) that is a
    // cache server; its window title into *caption when found.
    static TCacheServer *FindCacheServer(QWidget *w, QString *caption);

    // Any thread. Stores item under key, or destroys it when the key is held
    // already and hands out the held one; the used item's count goes up by one.
    // Null for a null item.
    TCachedData *insert(const QString &key, TCachedData *item);

    TCacheServer(const TCacheServer &) = delete;
    TCacheServer &operator=(const TCacheServer &) = delete;

private:
    QMap<QString, TCachedData *> m_items;
    QMutex m_mutex;
};
