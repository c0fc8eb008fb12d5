/*
 * Holds the transfer timing values in one function-local static, and implements the transfer
 * dialogs' shared helpers: message texts and boxes, the hand-over of reports to the GUI thread,
 * and widget placement and sizing. post() queues through the application server's marshalling
 * object when there is one, otherwise through the target's own queue; postProgress() sits on top
 * of it and throttles intermediate values with a flag the caller owns.
 */
#include "addons/dialogs/TransferTimes.h"

#include "addons/dialogs/TransferSupport_p.h"

#include "appserver/CAppServer.h"
#include "utilities/DialogSeam.h"
#include "appserver/TMarshallEvent_KELVA.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLayout>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace TransferTimes {

namespace {
Values &values()
{
    // Created on first use with Values' defaults; current() returns a reference to it, so a later
    // set() or reset() shows through references taken earlier.
    static Values v;
    return v;
}
} // namespace

const Values &current()
{
    return values();
}

void set(const Values &v)
{
    values() = v;
}

void reset()
{
    values() = Values();
}

} // namespace TransferTimes

namespace TransferSupport {

QString timeoutText()
{
    return QApplication::translate("@default", "Bulk Data Timeout Error!");
}

void inform(QWidget *parent, const QString &text)
{
    NS_Utilities::MessageBoxRequest request;
    request.kind = NS_Utilities::MessageBoxRequest::Information;
    request.parent = parent;
    request.caption = caption();
    request.text = text;
    request.buttons = QMessageBox::Ok;
    request.defaultButton = QMessageBox::Ok;
    NS_Utilities::showMessageBox(request);
}

void informAndClose(QWidget *window, const QString &text)
{
    // The window is checked again after the box, as it may be deleted while the box is up.
    QPointer<QWidget> alive(window);
    if (!text.isEmpty())
        inform(window, text);
    if (alive)
        window->close();
}

QString caption()
{
    return QStringLiteral("RX1/RX2 Editor");
}

void post(QObject *target, void (*callback)(QObject *, int), int value)
{
    // With the application server, the event carries target, callback and value to it.
    if (QObject *ms = CAppServer::MS()) {
        QCoreApplication::postEvent(ms, new TMarshallEvent_KELVA(target, callback, value));
        return;
    }
    // Without the application server the target's own queue carries it.
    QPointer<QObject> guard(target);
    QMetaObject::invokeMethod(
        target, [guard, callback, value] { callback(guard.data(), value); }, Qt::QueuedConnection);
}

void postProgress(QObject *target, void (*callback)(QObject *, int), int percent, QMutex &mutex, bool &pending)
{
    QMutexLocker lock(&mutex);
    // Example: with a value still queued, 40 is dropped but 100 is queued anyway; pending stays
    // true until clearPending().
    if (pending && percent <= 99)
        return;
    pending = true;
    post(target, callback, percent);
}

void clearPending(QMutex &mutex, bool &pending)
{
    QMutexLocker lock(&mutex);
    pending = false;
}

QGroupBox *placeGroup(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *group = place<QGroupBox>(parent, name, geometry);
    group->setAlignment(Qt::AlignHCenter);
    return group;
}

QProgressBar *placeBar(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *bar = place<QProgressBar>(parent, name, geometry);
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

void translateButtons(const char *context, QPushButton *start, QPushButton *stop, QPushButton *close)
{
    start->setText(QApplication::translate(context, "Start"));
    start->setToolTip(QString());
    stop->setText(QApplication::translate(context, "Stop"));
    stop->setToolTip(QString());
    close->setText(QApplication::translate(context, "Close"));
    close->setToolTip(QString());
    close->setWhatsThis(QString());
}

void fixSize(QDialog *dialog)
{
    // Pins the dialog at its current size; a layout, when present, is made fixed too.
    dialog->setFixedSize(dialog->size());
    if (QLayout *layout = dialog->layout())
        layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace TransferSupport
