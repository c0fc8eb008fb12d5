// The list of the selection dialogs: Return and Enter are passed on to the
// dialog, which presses its default button.
#pragma once

#include <QListWidget>

class KListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit KListBox(QWidget *parent = nullptr, const char *name = nullptr, Qt::WindowFlags = {});

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
