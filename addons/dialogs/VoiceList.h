// The voice picker of one part (editors 17 to 32): voices listed by bank or by
// category; every highlighted voice is put on the part at once. OK keeps it,
// Cancel puts the part's voice back.
#pragma once

#include "addons/common/VoiceCategories.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

class IMemAPI;
class IZantorVoiceData;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;

class VoiceList : public QDialog
{
    Q_OBJECT
public:
    explicit VoiceList(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
                       Qt::WindowFlags f = {});
    ~VoiceList() override;

    using Category = VoiceCategories::Category;
    static constexpr int kCategoryCount = VoiceCategories::kCount;
    static constexpr const Category (&kCategories)[kCategoryCount] = VoiceCategories::kAll;

    QComboBox *SearchModeComboBox = nullptr;
    QComboBox *BankComboBox = nullptr;
    QListWidget *VoiceListBox = nullptr;
    QCheckBox *AuditionCheckBox = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *CancelButton = nullptr;

    virtual IMemAPI *memapi() const { return nullptr; }

    virtual void setupAudition();
    virtual void setMemAPI(int program, int lsb, int msb, bool force);
    virtual void getMemAPI(int &program, int &lsb, int &msb);
    virtual void makeDataMap();
    virtual int getVoiceID(int voice, int lsb, int msb);
    virtual int searchMode();
    virtual void BANK_init();
    virtual void BANK_updateList(int voice, int lsb, int msb);
    virtual void CATE_init();
    virtual void CATE_updateList(int voice, int lsb, int msb);
    virtual void CATE_updateList(int id, int category);
    virtual bool CATE_getCurrentVoice(int &voice, int &bank);

    int channel() const { return m_part; }

public slots:
    void accept() override;
    void reject() override;
    virtual int execute();
    virtual void setChannel(int part);
    virtual void selectBank(int index);
    virtual void selectVoice(int unused);
    virtual void selectSearchMode(int mode);
    virtual void languageChange();

signals:
    void getVoiceParameterData();
    void resetVoiceParameterData();
    void deleteVoiceParameterData();

private:
    IZantorVoiceData *voiceData() const;
    int displayBankOf(int lsb, int msb) const;
    void connectSession(IMemAPI *mem, bool connect);

protected:
    int m_part = 0;
    int m_initMsb = -1;
    int m_initProgram = -1;
    int m_initLsb = -1;
    int m_searchMode = 0;
    // The data map, filled by makeDataMap(); a subclass may adjust it there.
    QList<int> m_bankLsb;
    QList<int> m_bankMsb;
    QMap<int, int> m_displayToMemoryBank;
    QMap<int, QString> m_displayBankNames;
    QMap<int, QPair<int, int>> m_voiceOf;  // id -> (voice number, display bank)
    QMap<int, QString> m_categoryOf;       // id -> category code
    QMap<int, QString> m_textOf;           // id -> list text
    QList<int> m_categoryIds;              // ids shown in category mode, in row order
};
