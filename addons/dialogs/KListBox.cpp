/*
 * A list widget built with an optional object name, whose key handling differs from QListWidget's
 * only for Return and Enter.
 */
#include "addons/dialogs/KListBox.h"

#include <QKeyEvent>

KListBox::KListBox(QWidget *parent, const char *name, Qt::WindowFlags)
    : QListWidget(parent)
{
    if (name)
        setObjectName(QLatin1String(name));
}

void KListBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QListWidget::keyPressEvent(event);
}
