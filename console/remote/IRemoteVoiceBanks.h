// What the remote surface reads of the bank table to show and step a part's
// voice and bank on the panel. The parameter memory service hands its table
// to the surface through this; the surface never owns it.
//
// Called under the parameter memory's lock (the surface's entry points take
// it); none of the operations changes the table.
#pragma once

#include "console/console_global.h"

#include <QString>

class KELVA_CONSOLE_EXPORT IRemoteVoiceBanks
{
public:
    // Number of banks (rows) in the table.
    virtual int count() const = 0;
    // Row at position row (from 0). shortName is emptied first; the other
    // outputs stay untouched when there is no such row (false).
    virtual bool GetBankByID(int row, int &kind, int &msb, int &lsb, QString &shortName, QString &longName,
                             int *tableId) const = 0;
    // Short name and position of the first bank with the pair; false with row
    // equal to the row count when none.
    virtual bool GetBankNameID(int msb, int lsb, QString &shortName, int &row) const = 0;
    // Voice count of the bank with the pair; 0 for an unknown one.
    virtual int GetNumVoices(int msb, int lsb) const = 0;
    // The short name of voice program of the bank with the pair; false when
    // there is none.
    virtual bool GetVoiceNameShort(int msb, int lsb, int program, QString &name) const = 0;

protected:
    ~IRemoteVoiceBanks() = default;
};
