// A fixed form of the voice list by category (editor 8); OK and Cancel only
// close it.
#pragma once

#include <QDialog>

class IMemAPI;
class KListBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class VoiceListCategory : public QDialog
{
    Q_OBJECT
public:
    VoiceListCategory(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                      Qt::WindowFlags f = {});

    virtual IMemAPI *memapi() const { return nullptr; }
    virtual int execute();

public slots:
    virtual void languageChange();

public:
    QComboBox *CategoryComboBox;
    QLabel *textLabel1;
    KListBox *listBox2;
    QLabel *textLabel2;
    KListBox *listBox3;
    QLabel *textLabel3;
    KListBox *listBox4;
    QCheckBox *MonitorCheckBox;
    QPushButton *OKButton;
    QPushButton *CancelButton;
};
