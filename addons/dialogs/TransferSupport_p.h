// Shared by the transfer dialogs: the texts of a receive error and of a
// transfer that did not complete, the hand-over of a report to the GUI
// thread, and fixing a form at its size.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>

class QDialog;
class QGroupBox;
class QMutex;
class QProgressBar;
class QPushButton;
class QWidget;

namespace TransferSupport {

// "Bulk Data Timeout Error!", translated.
QString timeoutText();
// An information box of the editor with one default button.
void inform(QWidget *parent, const QString &text);
// GUI thread. A progress window whose transfer failed: the box says why
// (nothing when text is empty), then the window closes, unless it went
// meanwhile.
void informAndClose(QWidget *window, const QString &text);

// Any thread. Queues callback(target, value) to the GUI thread and returns at
// once; the callback gets null when the target is gone by then.
void post(QObject *target, void (*callback)(QObject *, int), int value);

// The callback post() takes for a dialog's int slot: calls the slot unless
// the dialog is gone.
template <class Dialog, void (Dialog::*Slot)(int)>
void deliver(QObject *target, int value)
{
    if (auto *dialog = qobject_cast<Dialog *>(target))
        (dialog->*Slot)(value);
}

// Off the GUI thread. Hands a progress value over and never waits: the
// reporting thread may hold the memory lock while the GUI thread asks for
// it. Intermediate values may be dropped while one is still queued (pending,
// guarded by mutex); completion (above 99) is always queued.
void postProgress(QObject *target, void (*callback)(QObject *, int), int percent, QMutex &mutex, bool &pending);
// GUI thread. The queued value arrived, or a new run starts: the next value
// may be queued again.
void clearPending(QMutex &mutex, bool &pending);

// A child widget of the form at its place.
template <class Widget>
Widget *place(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}
// A group box with its title centred.
QGroupBox *placeGroup(QWidget *parent, const char *name, const QRect &geometry);
// A progress bar from 0 to 100, at 0.
QProgressBar *placeBar(QWidget *parent, const char *name, const QRect &geometry);
// The Start, Stop and Close buttons' texts, with no tips.
void translateButtons(const char *context, QPushButton *start, QPushButton *stop, QPushButton *close);

// The dialog keeps its size; a top layout gets fixed resize mode.
void fixSize(QDialog *dialog);
// The message box caption of the editor.
QString caption();

} // namespace TransferSupport
