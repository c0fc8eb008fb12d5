// The voice memory of a memory map: the stored voices of every category its
// definition file declares, each an image of the voice's blocks laid end to
// end, with the category table, the names inside the images, the twin-address
// pairs, the write templates, the memory-size rules and the initial voices.
//
// Threading: loaded on the thread that builds the map; every later call runs
// under the parameter memory's lock held by the caller. Nothing here locks.
#pragma once

#include "console/console_global.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

#include "model/CStrArray.h"
#include "model/LoadReason.h"

class CEditorBlk;
struct BLK;
class CMidiFormat;
class IVoiceMemOwner;
class CIniFileJob;
struct LIBHDRDATA;
struct LIBVCEDATA_ADRS;

// One block row of a category: where the block's bytes lie in a voice image.
struct VCEMEM_ADRS
{
    QByteArray address;
    int offset = 0;   // in the voice image
    short midiType = 0;
    int size = 0;     // the block's MemSize counted at load (0: block not found)
};

// One category of the voice memory.
struct VCEMEM_INFO
{
    bool edit = false;
    bool current = false; // no stored voices of its own
    QString name;
    uchar cateMidiType = 0;
    QByteArray cateAdrs;
    uchar cateNum1 = 0;
    ushort cateNum2 = 0;
    uchar nameMidiType = 0;
    QByteArray nameAdrs;
    uchar nameLen = 0;
    ushort nameNum2 = 0;
    bool nameDuplicate = true; // duplicates allowed
    short defVoice = 0;        // -1: none
    short defNameLen = -1;     // -1: none
    bool presetVoice = false;
    short bulkOutList = -1;
    uchar voiceNum = 0;
    uchar templateNo = 0;
    int voiceSize = 0;
    QList<VCEMEM_ADRS> blocks;
    // voiceNum images of voiceSize bytes; empty for a current category.
    std::vector<std::vector<uchar>> voices;
};

// The copy of a category handed to other parts of the editor.
struct VCEMEM_CATEGORYINFO
{
    char name[64] = {};
    uchar templateNo = 0;
    uchar voiceNum = 0;
    uchar edit = 0;
    uchar nameLen = 0;
};

struct VCEMEM_MEM_INFO
{
    int maxSize = 0;
    QByteArray address; // empty: none
    short midiType = 0;
};

struct VCEMEM_DUPLICATE_ADRS
{
    QByteArray primary;
    QByteArray twin;
    int offset = 0; // running sum of the primary blocks' MemSize
    short midiType = 0;
};

struct VCEMEM_INIT_INFO
{
    short category = 0;
    std::vector<uchar> data;
};

// One row of a write template.
struct PARAM_INFO_ROW
{
    short midiType = 0;
    QByteArray address[4];
    int step = 0;
};

struct PARAM_INFO
{
    QList<PARAM_INFO_ROW> rows;
};

class KELVA_CONSOLE_EXPORT CVceMem
{
public:
    CVceMem();
    virtual ~CVceMem();

    CVceMem(const CVceMem &) = delete;
    CVceMem &operator=(const CVceMem &) = delete;

    // While one lives, an address already looked up in a category is found
    // where it was found before: it lies at the same place in every voice
    // of a category, and a library build asks it of each voice. Only for a
    // stretch on one thread in which neither the block map nor the plug-in
    // board selection changes (one build of a library image).
    class KELVA_CONSOLE_EXPORT LookupMemo
    {
    public:
        explicit LookupMemo(CVceMem &memory);
        ~LookupMemo();
        LookupMemo(const LookupMemo &) = delete;
        LookupMemo &operator=(const LookupMemo &) = delete;

    private:
        CVceMem &m_memory;
    };

    void InitSet(CEditorBlk *blk, CMidiFormat *format, IVoiceMemOwner *map);
    // False at the first missing required key, row or section, or when an
    // allocation fails; ErrorString() then says where and why.
    bool MakeList(const QString &path);
    QString ErrorString() const { return m_reason.Text(); }
    void DeleteList();

    // Category table. Numbers outside the table answer empty, none or -1.
    int GetVoiceMemCategorySize() const { return int(m_categories.size()); }
    VCEMEM_CATEGORYINFO GetVoiceMemCategoryInfo(int n) const;
    // Copy of the whole category record (without its voices).
    VCEMEM_INFO GetVoiceMemCategoryAll(int n) const;
    QByteArray GetVoiceCateAdrs(short n) const;
    bool IsPresetVoiceCategory(short n) const;
    short GetBulkOutListNo(short n) const;
    int GetVoiceMemTemplateSize() const { return m_templateNames.count(); }
    QString GetVoiceMemTemplateName(int n) const;
    // Null for a number outside the list or a template without section.
    const PARAM_INFO *GetWriteParamInfo(int n) const;

    // Voices. The image stays owned by the voice memory.
    uchar *GetVoiceMem(short category, short voice, int *size);
    bool GetData(short category, short voice, uchar *address, uchar *&position, uchar &byteSize,
                 short &blockSize, bool twin, int length);
    bool GetData(short category, short voice, uchar *address, int repeat, uchar *&position,
                 uchar &byteSize, short &blockSize);
    bool SetBulk(short category, short voice, uchar *address, uchar *data, bool &changed);
    bool SetBulk(short category, short voice, uchar *address, uchar *data);
    bool SetData(short category, short voice, uchar *address, uchar *data, uchar &byteSize, short &blockSize);

    // Copies between categories of different voice sizes, and voice numbers
    // outside a category, are refused (false).
    bool CopyVoiceMem(short fromCategory, short fromVoice, short toCategory, short toVoice);
    bool CopyVoiceMem(short category, const uchar *image, short toCategory, short toVoice);
    bool MoveVoiceMem(int category, int from, int to, int count);
    bool SwapVoiceMem(short category, short a, short b);
    bool InitVoiceMem(short category, short voice);
    bool CheckDuplicateAdrs(int midiType, uchar *address, int length, bool toPrimary) const;
    bool MakeTempData(int category, int voice);
    bool CopyTempData(int category, int voice);
    void DeleteTempData();

    // Names.
    QString GetVoiceName(short category, short voice);
    bool SetVoiceName(short category, short voice, const QString &name);
    bool FindVoiceName(short category, const QString &name, int exceptVoice);
    bool ChangeVoiceName(short category, QString &name, int length);

    // Memory size rules.
    bool IsMemoryCheck(short category) const;
    bool IsMemoryAddress(int category, const LIBHDRDATA *row) const;
    int GetMemoryCateMaxSize(short category) const;
    int GetMemorySize(short category, short voice, const LIBVCEDATA_ADRS &address);
    int GetMemoryCateSize(short category);
    bool IsMemoryFull(short category);

    // Transfers with the edit buffer (the block map's current data).
    bool CopyToEditBuff(short category, short voice, bool all);
    bool CopyFromEditBuff(short category, short voice);
    bool InitBlk();
    void CheckDuplicateBlk(bool toPrimary);
    bool CopyTempBuff(short category, QByteArray *image);
    bool CopyToTempBuff(short category, const QByteArray *image);
    // Saves the edit buffer in the layout of its category (the one the map
    // records for it) into cache, or the voice memory's own copy when cache
    // is null; with boards the plug-in boards' blocks follow. Nothing for a
    // category outside the table.
    void cacheEditBuffer(QByteArray *cache, bool boards);
    // Puts back what cacheEditBuffer saved. An array of another size than a
    // save of now would make (the boards installed may have changed) changes
    // nothing; false then.
    bool restoreEditBuffer(const QByteArray *cache, bool boards);
    void SetInitVoiceData(bool fromDefaultVoice);
    const uchar *GetInitVoiceData(short category) const;

    // The preset-voice cache (Qt 3 stream layout). Store writes nothing and
    // reports nothing when the file cannot be written. Load checks every
    // category before it changes a voice: on any mismatch nothing is copied.
    void StorePresetVoiceData(const QString &path) const;
    bool LoadPresetVoiceData(const QString &path);

private:
    bool validCategory(int category) const { return category >= 0 && category < int(m_categories.size()); }
    bool validVoice(int category, int voice) const;
    int adrLen(int midiType) const;
    // addressLength: the bytes the address has, when the caller knows it
    // (else 0); blocks of a longer address type are then passed over.
    bool lookup(short category, short voice, uchar *address, int repeat, uchar *&position, uchar &byteSize,
                short &blockSize, int addressLength = 0);
    bool locate(short category, uchar *address, int repeat, int addressLength, long &offset, uchar &byteSize,
                short &blockSize, int &keyLength);
    // The block of a category's row (index into its blocks); kept while a
    // LookupMemo lives.
    bool rowBlock(short category, int index, BLK &blk);
    bool readCategory(CIniFileJob &job, const char *section, VCEMEM_INFO &info, VCEMEM_MEM_INFO &mem);
    bool readDuplicates(CIniFileJob &job, int length);
    bool readTemplates(CIniFileJob &job, int length);
    void makeNameUnique(short category, short voice);
    char terminator() const;
    // Copies the row's bytes between the edit buffer and a voice image.
    bool rowEditBuffer(const VCEMEM_ADRS &row, uchar *&blockData, int &length, uchar **def, uchar **ref);

    QList<VCEMEM_INFO> m_categories;
    QList<VCEMEM_INIT_INFO> m_initVoices;
    QList<VCEMEM_DUPLICATE_ADRS> m_duplicates;
    CStrArray m_templateNames;
    QString m_path;
    CEditorBlk *m_blk = nullptr;
    CMidiFormat *m_format = nullptr;
    IVoiceMemOwner *m_map = nullptr;
    QList<std::shared_ptr<PARAM_INFO>> m_writeTemplates;
    QList<VCEMEM_MEM_INFO> m_memInfo;
    std::vector<uchar> m_tempData;
    bool m_hasTemp = false;
    QByteArray m_editBufferCache;
    CLoadReason m_reason;
    // Answers kept while a LookupMemo lives.
    struct Memo
    {
        short category = 0;
        int repeat = 0;
        int addressLength = 0;
        int keyLength = 0;
        uchar address[16] = {};
        bool found = false;
        long offset = 0;
        uchar byteSize = 0;
        short blockSize = 0;
    };
    std::vector<Memo> m_memos;
    struct RowBlock;
    std::vector<std::vector<RowBlock>> m_rowBlocks;
    int m_memoDepth = 0;
};
