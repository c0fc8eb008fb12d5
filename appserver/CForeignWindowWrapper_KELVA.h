// A borderless main window that sits on a window the host hands over by its
// native handle: directly inside it when the handle is a Qt widget's, and
// otherwise inside a helper main window embedded in the native window. The
// editor's property page lives in it; the host moves and sizes it, and
// detaches it (handle 0) before deleting it. GUI thread only, like widgets;
// re-parenting is serialised by a lock of its own.
#pragma once

#include "appserver/appserver_global.h"

#include <QMainWindow>
#include <QPointer>
#include <QWindow>

#include <mutex>

class KELVA_APPSERVER_EXPORT CForeignWindowWrapper_KELVA : public QMainWindow
{
    Q_OBJECT
public:
    // A wrapper on handle (0: on nothing, hidden) at position and size, each
    // (0, 0) when null.
    CForeignWindowWrapper_KELVA(WId handle, const QPoint *position, const QSize *size);
    // A helper still existing is left alone: detach with handle 0 first.
    ~CForeignWindowWrapper_KELVA() override;

    // Re-hosts the wrapper. The same handle again changes nothing. A Qt
    // widget's handle: the wrapper becomes that widget's child at (0, 0),
    // hidden, and no handle is kept. A native handle: a new helper main
    // window is embedded in that window at (0, 0) with the given size (the
    // old helper goes, the wrapper taken out of it first), and the wrapper
    // is shown inside it at position and size, raised. Handle 0: the
    // wrapper is taken out, hidden, without parent, and the helper goes.
    // The last argument is not used.
    void mySetParent(WId handle, const QPoint *position, const QSize *size, bool = false);

    // Sizes the helper (when there is one) and the wrapper.
    void resize(int w, int h);
    void resize(const QSize &size);

    // Announces aboutToHide(), then hides.
    void hide();

    // The native handle the wrapper sits on (0 on a Qt widget or on nothing),
    // and the helper window over it (null when there is none).
    WId hostHandle() const { return m_handle; }
    QMainWindow *helperWindow() const { return m_helper; }

signals:
    void aboutToHide();

protected:
    // Keys go on to the parent and the host.
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void dropHelper();

    WId m_handle = 0;
    QPointer<QMainWindow> m_helper;
    QWindow *m_foreign = nullptr;   // the host's window as Qt sees it; owned
    std::recursive_mutex m_mutex;
};
