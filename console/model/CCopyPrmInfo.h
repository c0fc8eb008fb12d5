// The parameter copy rules of a memory map ([PrmCopyInfo] and its "Info"
// sections): when a part's voice number (its trigger) is written, single
// parameters of the selected stored voice go into the part's parameters.
// The block copy rules are CCopyBlkInfo.
//
// Addresses are device addresses of 7-bit bytes: stepping one adds byte by
// byte from the last with a carry into the byte before.
//
// Threading: read once by the map's load; used under the parameter memory's
// lock.
#pragma once

#include "console/console_global.h"

#include "model/LoadReason.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

class CMidiFormat;
class CPrmCtrl;
class CIniFileJob;

// One parameter: MIDI type and address.
struct PRM_ADDRESS
{
    int midiType = 0;
    QByteArray address;
};

struct BANK_INFO
{
    uchar msb = 0;
    uchar lsb = 0;
    int category = 0; // the voice-memory category of the bank's voices
    QString copySet;
};

// One copy set: pair p copies source p (stepped by the source step per
// repeat) into destination p (stepped by the destination step).
struct COPY_PRM_DATA
{
    QString name;
    QByteArray sourceStep;
    QByteArray destinationStep;
    QList<PRM_ADDRESS> sources;
    QList<PRM_ADDRESS> destinations;
};

struct COPY_PRM_INFO
{
    int midiType = 0;
    QList<QByteArray> bankMsb; // one address per repeat
    QList<QByteArray> bankLsb;
    QList<QByteArray> triggers;
};

// address := address + step over n bytes, 7 bits a byte, carrying from the
// last byte towards the first; a carry out of the first byte is dropped.
KELVA_CONSOLE_EXPORT void AddAddress(int n, uchar *address, const uchar *step);
// base + k x step.
KELVA_CONSOLE_EXPORT QByteArray SteppedAddress(const QByteArray &base, const QByteArray &step, int k);

class KELVA_CONSOLE_EXPORT CCopyPrmInfo
{
public:
    CCopyPrmInfo() = default;
    virtual ~CCopyPrmInfo() = default;

    CCopyPrmInfo(const CCopyPrmInfo &) = delete;
    CCopyPrmInfo &operator=(const CCopyPrmInfo &) = delete;

    void InitSet(CMidiFormat *formats, CPrmCtrl *map);
    // Load thread. False only when the file cannot be read. A missing
    // [PrmCopyInfo] leaves no rules; a faulty one leaves no rules either, and
    // SkipReason() says why.
    bool MakeList(const QString &path);
    QString SkipReason() const { return m_skipped.Text(); }

    // The repeat whose trigger address equals the first n bytes of address;
    // -1 when type is not the rules' type or none does.
    int CheckTriggerAddres(short type, const uchar *address, int n) const;
    int GetRepeatMidiType() const { return m_info.midiType; }
    int GetRepeatCount() const { return int(m_info.triggers.size()); }
    // Addresses of a repeat; empty when repeat is not below the count.
    QByteArray GetBankMSB(int repeat) const;
    QByteArray GetBankLSB(int repeat) const;
    QByteArray GetTrigger(int repeat) const;
    // Category of the first bank with that MSB and LSB; -1 for none.
    int GetCategoryNo(uchar msb, uchar lsb) const;
    // Position of the copy set a bank with that MSB and LSB names; -1.
    int GetCopyParamInfoIndex(uchar msb, uchar lsb) const;
    // Appends the pairs of set, stepped repeat times, with n-byte addresses;
    // false when set is not a copy set.
    bool GetPrmCopyAddress(int set, int repeat, int n, QList<PRM_ADDRESS> &sources,
                           QList<PRM_ADDRESS> &destinations) const;
    int GetBankNum() const { return int(m_banks.size()); }
    BANK_INFO GetBankInfo(int i) const { return i >= 0 && i < m_banks.size() ? m_banks.at(i) : BANK_INFO(); }

    void DeleteList();

private:
    bool readParamList(CIniFileJob &job);
    int adrLen(int midiType) const;

    CMidiFormat *m_formats = nullptr;
    CPrmCtrl *m_map = nullptr;
    QString m_path;
    COPY_PRM_INFO m_info;
    QList<BANK_INFO> m_banks;
    QList<COPY_PRM_DATA> m_sets;
    CLoadReason m_skipped;
};
