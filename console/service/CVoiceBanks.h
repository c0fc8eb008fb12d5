// The bank table: turns a part's bank select pair (MSB, LSB) into a bank the
// editor can show, with its names, its kind and where its voice names come
// from. Read from "parts.ini" of the multi map's folder, section
// "VoiceSelectType0".
//
// No lock of its own: loaded and read under the service's memory mutex.
#pragma once

#include "console/console_global.h"
#include "remote/IRemoteVoiceBanks.h"

#include <QList>
#include <QString>

// What the bank table reads of the voice map: its voice-library categories
// and the texts of its library items and string tables. The voice map answers
// it; the table does not own it.
class KELVA_CONSOLE_EXPORT IVoiceBankSource
{
public:
    virtual ~IVoiceBankSource() = default;
    // Number of voice-library categories.
    virtual int libCategoryCount() const = 0;
    // Library template (the category's library header number) and voice count
    // of a category below libCategoryCount().
    virtual void libCategoryInfo(int category, int &libTemplate, int &voiceCount) const = 0;
    // Text of library item row of voice voice in category, through template libTemplate.
    virtual QString libItemName(int libTemplate, short category, int row, int voice) const = 0;
    // Display text of value through string table table; empty when there is no such table.
    virtual QString strTblKeyData(unsigned int table, unsigned int value) const = 0;
};

class KELVA_CONSOLE_EXPORT CVoiceBanks : public IRemoteVoiceBanks
{
public:
    // One row of the table.
    struct BankInfo
    {
        QString shortName;
        QString longName;
        int kind = 0;    // 1: a user bank of the voice library; else voice names from a string table
        int msb = 0;     // bank select MSB
        int lsb = 0;     // bank select LSB
        int tableId = 0; // kind 1: voice-library category; else string table of voice names
    };

    // The kind of a bank whose voices are a category of the voice library.
    static constexpr int UserBankKind = 1;

    CVoiceBanks();

    // Keeps voiceMap (not owned; may be null) and loads the table from
    // modulePath + "/VOZIVUDI/RX1_2/parts.ini". False, with the rows as they
    // were, when the file cannot be read or has no section "VoiceSelectType0"
    // with an item "CategoryNum"; rows with fewer than six tokens are skipped.
    bool InitSettings(const IVoiceBankSource *voiceMap, const QString &modulePath);

    // Table id of the first bank with the pair; false when none.
    bool GetBankTableID(int msb, int lsb, int &tableId) const;
    // Row at position row (from 0). shortName is emptied first; the other
    // outputs stay untouched when there is no such row (false).
    bool GetBankByID(int row, int &kind, int &msb, int &lsb, QString &shortName, QString &longName,
                     int *tableId) const override;
    // Short name and position of the first bank with the pair; false with row
    // equal to the row count when none.
    bool GetBankNameID(int msb, int lsb, QString &shortName, int &row) const override;
    // Voice count of the voice-library category named by the bank's table id;
    // 0 for an unknown pair or a table id that is no category.
    int GetNumVoices(int msb, int lsb) const override;
    // Library item 0 of voice program of the bank's category.
    bool GetVoiceNameShort(int msb, int lsb, int program, QString &name) const override;
    // The display name of voice program: for a user bank library items 1, 2
    // and 0, each followed by a blank; otherwise "%3d " of program + 1 and the
    // string table's text of program.
    bool GetVoiceName(int msb, int lsb, int program, QString &name) const;

    int count() const override { return int(m_Banks.size()); }

private:
    const BankInfo *find(int msb, int lsb) const;
    // The category's template and voice count; false for no voice map or an
    // id outside the voice library.
    bool category(int tableId, int &libTemplate, int &voiceCount) const;

    QList<BankInfo> m_Banks;
    const IVoiceBankSource *m_VoiceMap = nullptr;
};
