// The arpeggio type and audition phrase list (editors 10, 39 to 41, 46 to
// 50): the parameter's values by their display texts, in three banks
// (preset, user, no type). Every highlighted item is written at once; OK
// keeps it, Cancel writes the value at start back.
#pragma once

#include <QDialog>
#include <QList>

class IMemAPI;
class KListBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class ArpSelectDialog : public QDialog
{
    Q_OBJECT
public:
    ArpSelectDialog(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                    Qt::WindowFlags f = {});

    virtual IMemAPI *memapi() const { return nullptr; }
    virtual QString memAddr() const { return QString(); }
    virtual bool queryRange() const { return false; }
    virtual int minParamUser();
    virtual int maxParamUser();
    virtual int minParamPreset();
    virtual int maxParamPreset();
    virtual QString caption() const { return QString(); }
    virtual int execute();

    // The bank the list shows: 0 preset, 1 user, 2 no type.
    int bank() const { return m_bank; }
    int valueAtStart() const { return m_valueAtStart; }
    // The value each list row stands for.
    const QList<int> &rowValues() const { return m_rowValues; }

public slots:
    void accept() override;
    void reject() override;
    virtual void selectBank(int bank);
    virtual void updateList(int value);
    virtual void selectVoice(int);
    virtual void setArpValue(int value);
    virtual void getArpValue(int &value, int &min, int &max);
    virtual void updateFromList();
    virtual void languageChange();

public:
    QLabel *textLabel1;
    QComboBox *BankCombo;
    KListBox *ArpListBox;
    QCheckBox *MonitorCheck;
    QPushButton *OKButton;
    QPushButton *CancelButton;

private:
    int m_valueAtStart = 0;
    int m_bank = 0;
    QList<int> m_rowValues;
};
