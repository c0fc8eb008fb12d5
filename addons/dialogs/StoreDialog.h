// The store dialog (editor 37): names the edit voice and stores it into a
// slot of an editable bank of the same kind.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class IMemAPI;
class IZantorVoiceData;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class StoreDialog : public QDialog
{
    Q_OBJECT
public:
    explicit StoreDialog(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                         Qt::WindowFlags f = {});
    ~StoreDialog() override;

    QPushButton *StoreButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QGroupBox *groupBox1 = nullptr;
    QLabel *VoiceNameLabel = nullptr;
    QLabel *MemoryBankLabel = nullptr;
    QComboBox *MemBankComboBox = nullptr;
    QLineEdit *cVoiceNameEdit = nullptr;
    QTreeWidget *cVoiceList = nullptr;

    virtual IMemAPI *memapi() const { return nullptr; }

    // The bank numbers of the bank box's entries, in box order.
    const QList<int> &bankNumbers() const { return m_banks; }

public slots:
    virtual void updateVoiceList();
    virtual int execute();
    virtual void CancelButton_clicked();
    virtual void StoreButton_clicked();
    virtual void MemBankComboBox_activated(int index);
    virtual void OnEditVoiceNameChanged(const QString &name, int type);
    virtual void checkInputVoiceName(const QString &text);
    virtual void languageChange();

private:
    void init();
    IZantorVoiceData *voiceData() const;
    // A warning box over the dialog.
    void warn(const QString &text);

    QList<int> m_banks;
    QString m_nameAtOpening;
};
