// The wave list of a drum key or a normal voice element (editors 38, 42 to
// 45): the wave parameter's values by their display texts, written as they
// are highlighted; OK keeps, Cancel writes the value at start back.
#pragma once

#include <QDialog>
#include <QList>

class IMemAPI;
class KListBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class WaveSelectDialog : public QDialog
{
    Q_OBJECT
public:
    WaveSelectDialog(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                     Qt::WindowFlags f = {});

    virtual IMemAPI *memapi() const { return nullptr; }
    virtual QString memAddr() const { return QString(); }
    // 1 to 4: the list serves that element of the normal voice; other values
    // are ignored.
    virtual void setNormalElement(int element);
    virtual int execute();

    int channel() const { return m_channel; }
    int normalElement() const { return m_element; }
    const QList<int> &rowValues() const { return m_rowValues; }

public slots:
    void accept() override;
    void reject() override;
    virtual void updateList(int value);
    virtual void selectVoice(int);
    virtual void setWaveValue(int value);
    virtual void getWaveValue(int &value, int &min, int &max);
    virtual void updateFromList();
    virtual void languageChange();

public:
    QLabel *textLabel1;
    QComboBox *BankCombo;
    KListBox *WaveListBox;
    QCheckBox *MonitorCheck;
    QPushButton *OKButton;
    QPushButton *CancelButton;

private:
    int m_valueAtStart = 0;
    int m_min = 0;
    int m_max = 0;
    int m_channel = 0;
    int m_element = 0;
    QList<int> m_rowValues;
};
