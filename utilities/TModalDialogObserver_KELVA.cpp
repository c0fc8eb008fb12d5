/*
 * Checks for, and closes, the application's active modal widget, so that a component being torn
 * down can end a dialog's nested event loop first. moreProcessingNeeded only asks.
 * cancelAllDialogs hands the close to a zero-delay timer, so it takes effect once control is back
 * in the event loop.
 */
#include "utilities/TModalDialogObserver_KELVA.h"

#include "utilities/Utilities.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

TModalDialogObserver_KELVA::TModalDialogObserver_KELVA(QObject *parent)
    : QObject(parent)
{
}

bool TModalDialogObserver_KELVA::moreProcessingNeeded() const
{
    // activeModalWidget needs a widget application, so a console or absent application answers
    // false.
    return qobject_cast<QApplication *>(QCoreApplication::instance()) && QApplication::activeModalWidget();
}

void TModalDialogObserver_KELVA::cancelAllDialogs()
{
    if (!NS_Utilities::mainThreadRunning() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    // The guard becomes null if the widget is destroyed before the deferred lambda runs.
    const QPointer<QWidget> target(modal);
    QTimer::singleShot(0, modal, [target] {
        if (!target)
            return;
        // A dialog that refuses to close while its transfer runs stops the
        // transfer and closes through abortForTeardown().
        if (target->metaObject()->indexOfMethod("abortForTeardown()") >= 0)
            QMetaObject::invokeMethod(target.data(), "abortForTeardown", Qt::DirectConnection);
        else if (auto *dialog = qobject_cast<QDialog *>(target.data()))
            dialog->reject();
        else
            target->close();
    });
}
