// The block copy rules of a memory map ([PrmCopyInfo0], [PrmCopyInfo1],
// ...): when a part's trigger parameter takes certain values, whole blocks of
// the selected stored voice go into the part, within a memory budget.
//
// Threading: read once by the map's load; used under the parameter memory's
// lock.
#pragma once

#include "console/console_global.h"

#include "model/CCopyPrmInfo.h"
#include "model/LoadReason.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

class CMidiFormat;
class ICopyBlkOwner;
class CIniFileJob;

// One repeated parameter of a block copy rule.
struct COPY_BLKADRINFO
{
    QByteArray start; // repeat 0
    QByteArray end;   // the last repeat
    QByteArray low;
    QByteArray high;
    int step = 0; // between two repeats, as a big-endian number
    bool isSet() const { return !start.isEmpty(); }
};

// The blocks one trigger value copies.
struct COPY_BLK_ADRS
{
    int value = 0;
    QList<PRM_ADDRESS> blocks;
};

struct COPY_BLK_INFO
{
    uchar emptyVoice[3] = {0, 0, 0};
    COPY_BLKADRINFO voice[4]; // bank MSB, bank LSB, program, trigger
    QList<COPY_BLK_ADRS> triggers;
    int memoryMax = 0; // 0: no budget
    int memoryOffset = 0;
    COPY_BLKADRINFO memoryCheck;
    COPY_BLKADRINFO memoryAddress;
    PRM_ADDRESS memoryBlock;
    bool paramUpdate = false;
};

// What the block copy needs of the part whose trigger was written: the
// byte count of the trigger's value.
struct PARTS_INFO
{
    int size = 0;
};

struct VOICE_BANK_DATA
{
    uchar msb = 0;
    uchar lsb = 0;
    uchar program = 0;
};

struct BANK_DATA
{
    uchar msb = 0;
    uchar lsb = 0;
    uchar program = 0;
    int category = 0;
    int voice = 0;
};

class KELVA_CONSOLE_EXPORT CCopyBlkInfo
{
public:
    enum VoiceAddress { BankMSB = 0, BankLSB = 1, Program = 2, Trigger = 3 };

    CCopyBlkInfo() = default;
    virtual ~CCopyBlkInfo() = default;

    CCopyBlkInfo(const CCopyBlkInfo &) = delete;
    CCopyBlkInfo &operator=(const CCopyBlkInfo &) = delete;

    void InitSet(CMidiFormat *formats, ICopyBlkOwner *map);
    // Load thread. Reads rules 0, 1, 2, ... up to the first that is missing
    // or faulty (SkipReason() says why, when one was faulty); always true.
    bool MakeList(const QString &path);
    QString SkipReason() const { return m_skipped.Text(); }

    int GetRuleCount() const { return int(m_rules.size()); }
    bool IsEmptyVoice(int i, const VOICE_BANK_DATA &voice) const;
    COPY_BLKADRINFO GetBankAdrsInfo(int i, int k) const;
    int GetCopyBlkAdrsNum(int i) const;
    COPY_BLK_ADRS GetCopyBlkAdrs(int i, int t) const;
    bool IsParamUpdate(int i) const;
    int GetMemoryOffsetSize(int i) const;
    bool IsMemoryFull(int i, int total) const;
    // The memory the parts other than exclude occupy; ok false and 0 when
    // rule i has no budget.
    int GetMemorySize(int i, int exclude, bool &ok) const;
    // The memory stored voice (category, voice) occupies; 0 without budget.
    int GetMemorySize(int i, int repeat, int category, int voice) const;
    void SetMemorySize(int i, int repeat, int total) const;
    PRM_ADDRESS GetMemoryBlk(int i) const;
    // Finds the stored voice of bank.msb, .lsb, .program in folder +
    // "PresetBankInfo.ini"; false when none is listed, or when the file
    // gives a category more voices than it holds (reason, when given, then
    // says where and why).
    bool GetBankData(const QString &folder, BANK_DATA &bank, QString *reason = nullptr) const;

    // The address of repeat k of a repeated parameter, and the number of
    // repeats it has.
    static QByteArray RepeatAddress(const COPY_BLKADRINFO &info, int k);
    static int RepeatCount(const COPY_BLKADRINFO &info);

    void DeleteList();

private:
    bool ReadCopyBlkInfo(CIniFileJob &job, int i);
    bool readRepeated(CIniFileJob &job, const char *key, COPY_BLKADRINFO &out);
    int adrLen(int midiType) const;
    const COPY_BLK_INFO *rule(int i) const { return i >= 0 && i < m_rules.size() ? &m_rules[i] : nullptr; }
    int readValue(const QByteArray &address, const uchar *bytes) const;

    CMidiFormat *m_formats = nullptr;
    ICopyBlkOwner *m_map = nullptr;
    QString m_path;
    QList<COPY_BLK_INFO> m_rules;
    CLoadReason m_skipped;
};
