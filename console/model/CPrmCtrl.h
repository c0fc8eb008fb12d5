// A memory map: the editor's complete model of one part of the instrument's
// memory (the multi map, type 0, and the voice map, type 1), built at start-up
// from the definition files of the editor data folder, and the one object
// through which the parameter memory service, the library files and the
// remote surface reach that memory.
//
// Threading: built on the thread that creates the parameter memory service;
// every later operation except the changed-address queue runs under the
// parameter memory's recursive lock held by the caller. The queue has a lock
// of its own (the service's notification thread takes entries from it).
#pragma once

#include "console/console_global.h"

#include "model/CAsgnStyle.h"
#include "model/CBlkAdrs.h"
#include "model/CBulk.h"
#include "model/CCopyBlkInfo.h"
#include "model/CCopyPrmInfo.h"
#include "model/CDispStyle.h"
#include "model/CEditorBlk.h"
#include "model/CHdr.h"
#include "model/CMidiFormat.h"
#include "model/CVceMem.h"
#include "model/IBlockMapOwner.h"
#include "model/IBulkMapOwner.h"
#include "model/ICopyBlkOwner.h"
#include "model/CPlugInBoardBlk.h"
#include "model/CSpecialPrmInfo.h"
#include "model/IPlugInBoardTable.h"
#include "model/IRemoteSurface.h"
#include "model/ISpecialPrmOwner.h"
#include "model/IVoiceMemOwner.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class IMemAPI;
class TMIDIProxyInOut;

class KELVA_CONSOLE_EXPORT CPrmCtrl : public IBlockMapOwner,
                                      public IBulkMapOwner,
                                      public IVoiceMemOwner,
                                      public ICopyBlkOwner,
                                      public ISpecialPrmOwner
{
public:
    // One changed address for the service's notification task.
    using EditorAddressChange = ISpecialPrmOwner::EditorAddressChange;

    // The value GetBlkNumberOrNone gives for an address no block contains.
    static constexpr int NoBlock = -1;

    explicit CPrmCtrl(IMemAPI *service = nullptr);
    virtual ~CPrmCtrl();

    CPrmCtrl(const CPrmCtrl &) = delete;
    CPrmCtrl &operator=(const CPrmCtrl &) = delete;

    // ---- Construction and loading -----------------------------------------

    // The folder that holds the data folder: the top folder of the editor
    // component's bundle, found by its identifier (interfaces/EditorBundle.h)
    // among the loaded modules and the bundles installed beside the editor's
    // libraries; empty when no such bundle is there.
    static QString moduleFolder();
    // Tests only: points moduleFolder at a fixture folder instead of the
    // bundle (empty gives the bundle back). Nothing outside the tests sets it.
    static void setModuleFolder(const QString &folder);
    // What setModuleFolder set (empty: none).
    static QString moduleFolderOverride();

    void Init();
    // Builds the map of that type; false at the first table that fails, and
    // GetLoadError() then says where and why.
    bool CreatePrmCtrl(int type);
    bool MakeList();
    // Why the last build stopped (file, section, row or key, what was
    // wrong); empty after a build that succeeded.
    QString GetLoadError() const { return m_loadError; }

    int GetType() const { return m_type; }
    QString GetDataFolder() const { return m_dataFolder; }
    QString GetDefinitionPath() const { return m_path; }

    // Linking of the two maps by the parameter memory root.
    void SetVoiceMap(CPrmCtrl *voiceMap) { m_voiceMap = voiceMap; }
    CPrmCtrl *GetVoiceMap() const { return m_voiceMap; }
    void SetLinkedMap(CPrmCtrl *map) { m_linked = map ? map : this; }
    CPrmCtrl *GetLinkedMap() const { return m_linked; }
    void SetBoardsAndStyles(bool on) { m_boardsAndStyles = on; }
    bool HasBoardsAndStyles() const { return m_boardsAndStyles; }

    void SetDeviceNum(unsigned char n) { m_deviceNum = n; }
    void SetMidiCh(unsigned char ch) { m_midiCh = ch; }
    void SetVoiceReset(bool on) { m_voiceReset = on; }
    bool IsVoiceReset() const { return m_voiceReset; }
    void SetPresetVoices(bool on) { m_presetVoices = on; }
    bool HasPresetVoices() const { return m_presetVoices; }
    void SetRemoteFlags(bool first, bool second)
    {
        m_remoteFlag1 = first;
        m_remoteFlag2 = second;
    }
    bool GetRemoteFlag1() const { return m_remoteFlag1; }
    bool GetRemoteFlag2() const { return m_remoteFlag2; }
    bool GetBoardCheck() const { return m_boardCheck; }
    void BulkOutStop() { m_bulkOut = 0; }

    // Members, for the parameter memory root and the library files.
    CEditorBlk *GetEditorBlk() override { return &m_blk; }
    CBulk *GetBulk() { return &m_bulk; }
    CVceMem *GetVceMem() override { return &m_vceMem; }
    CBlkAdrs *GetBlkAdrs() { return &m_blkAdrs; }
    CAsgnStyle *GetAsgnStyle() { return &m_asgnStyle; }
    CDispStyle *GetDispStyle() { return &m_dispStyle; }
    CCopyBlkInfo *GetCopyBlkInfo() { return &m_copyBlk; }
    CCopyPrmInfo *GetCopyPrmInfo() { return &m_copyPrm; }
    CSpecialPrmInfo *GetSpecialPrmInfo() { return &m_special; }
    CPlugInBoardBlk *GetPlugInBoardBlk() override { return &m_boards; }
    CHdr *GetHdr() { return &m_hdr; }
    // The remote surface the map was given (null: none; the parameter memory
    // service gives the multi map one).
    IRemoteSurface *GetRemoteCtrlMng() { return m_remote.get(); }
    // Takes the surface over (the one the map had goes); before the map is
    // built, which sets a multi map's surface up.
    void SetRemoteSurface(std::unique_ptr<IRemoteSurface> surface);
    // The service the map was made for (not owned; null for none).
    IMemAPI *GetService() const { return m_service; }

    // Called (under the queue's lock) when an address becomes pending, after
    // the service's notification task was woken. Optional.
    void SetAddressChangeWaker(std::function<void()> waker);

    bool IsRemoteCtrlMode() const override { return m_type == 0; }
    QString GetLibFileExtensionName() const { return QString(); }
    BLKCOMINFO GetComInfo() const { return m_blk.GetComInfo(); }

    // ---- Library header templates and item texts --------------------------

    int GetLibHdrNum(int tpl) const { return m_hdr.GetHdrNum(tpl); }
    LIBHDRDATA GetLibHdrData(int tpl, int row) const { return m_hdr.GetHdrData(tpl, row); }
    QString GetLibItemName(int tpl, short category, int row, int voice);
    bool GetLibItemData(int tpl, short category, int row, int voice, uchar *out);
    QString GetEdtBufVceName(int tpl);

    // ---- Preset-voice cache -----------------------------------------------

    // The user's copy (written by StorePresetVoice) when there is one, else
    // the copy in the data folder.
    bool LoadPresetVoice();
    bool LoadPresetVoice(const QString &path);
    // Writes the user's copy; an installed data folder is read-only.
    void StorePresetVoice() override;
    void StorePresetVoice(const QString &path);
    // Where StorePresetVoice() writes and LoadPresetVoice() looks first.
    static QString userPresetVoicePath();
    QString dataPresetVoicePath() const;

    // ---- Data access ------------------------------------------------------

    // Stores through the block map, then checks the special rules for the
    // written address whatever the store's result; the store's result.
    bool SetData(short type, uchar *address, uchar *data, bool &linked, LINKFLAG link, MIDIFLAG midi,
                 bool fromRemote, uchar dirty);
    // The stored bytes; while the voice-reset flag is set, a trigger address
    // read here also resends what its voice copies.
    bool GetData(short type, uchar *address, uchar *&data, uchar &size) override;
    int GetData(short type, uchar *address, uchar *out) { return m_blk.GetData(type, address, out); }
    bool GetData(short type, uchar *address, uchar *out, int shift) { return m_blk.GetData(type, address, out, shift); }
    // The display text of a data value through the parameter's display
    // style, else the linked map's; false when neither gives one. out holds
    // at least CIniFileJob::TokenBufferSize bytes: a longer text is cut.
    bool GetValToStr(uint type, uchar *address, uchar *data, char *out);
    bool GetValToStr(uint type, uchar *address, uchar *data, QString &text);
    // The same for a parameter whose information the caller has already
    // looked up (GetPrmInfo): data holds info.length bytes.
    bool GetValToStr(const PRMINFO &info, uchar *data, QString &text);
    bool MidiToData(short type, uchar *address, uchar *midi, uchar *out) override;
    bool MidiToDataMin(short type, uchar *address, uchar *midi, uchar *out);
    bool MidiToDataMax(short type, uchar *address, uchar *midi, uchar *out);
    bool DataToMidi(short type, uchar *address, uchar *data, uchar *out) override;
    bool GetPrmName(short type, uchar *address, QString &name);

    bool IsParam(short type, uchar *address) { return m_blk.IsParam(type, address); }
    bool SetBlkData(short type, uchar *address, uchar *bytes) { return m_blk.SetBlkData(type, address, bytes); }
    bool SetParamDirtyFlag(short type, uchar *address, uchar flag) { return m_blk.SetParamDirtyFlag(type, address, flag); }
    bool GetDef(short type, uchar *address, uchar *&value, uchar &length) { return m_blk.GetDef(type, address, value, length); }
    bool GetPrmInfo(short type, uchar *address, PRMINFO &info) override { return m_blk.GetPrmInfo(type, address, info); }
    int GetBlkCount() const { return m_blk.GetBlkCount(); }
    int GetDataRef(short type, uchar *address, uchar *out) { return m_blk.GetDataRef(type, address, out); }
    bool GetBlkPrm(short type, uchar *address, BLK &block, BLKPRM &group) override
    {
        return m_blk.GetBlkPrm(type, address, block, group);
    }
    bool GetBlkPrm(short type, uchar *address, BLKPRM &group) { return m_blk.GetBlkPrm(type, address, group); }
    bool ResetLink(short type, uchar *address, uchar *data, uchar size, short link)
    {
        return m_blk.ResetLink(type, address, data, size, link);
    }
    void ResetLink() { m_blk.ResetLink(); }
    bool GetBlk(short type, uchar *address, BLK &out) { return m_blk.GetBlk(type, address, out); }
    bool GetBlk(short type, uchar *address, BLK &out, int &number) { return m_blk.GetBlk(type, address, out, number); }
    bool GetAddress(short type, uchar *address, int step, uchar *&out) { return m_blk.GetAddress(type, address, step, out); }
    bool GetParamAddress(unsigned block, int n, uchar *out) { return m_blk.GetParamAddress(block, n, out); }
    // 0 both for block 0 and for an address no block of type 0 contains.
    int GetBlkNumber(uchar *address) { return m_blk.GetBlkNumber(0, address); }
    // The same, with NoBlock for an address no block contains.
    int GetBlkNumberOrNone(uchar *address);
    int GetPrmChngSize(short type, uchar *address) { return m_blk.GetPrmChngSize(type, address); }
    void FormPrmChngBuffer(short type, uchar *address, uchar *data, short length, uchar *out) const
    {
        m_blk.FormPrmChngBuffer(type, address, data, length, out);
    }
    void SendVolumeParam(int part, bool silence) { m_blk.SendVolumeParam(part, silence); }

    // ---- MIDI ports -------------------------------------------------------

    TMIDIProxyInOut *MIDI(int port) override;
    void SetMIDI(TMIDIProxyInOut *proxy, int port);
    void SuppressMIDI(bool on) { m_suppressed = on; }
    bool IsMIDISuppressed() const { return m_suppressed; }
    int ChangeParam(RCPARAM_INFO *info) override;

    // ---- Part status ------------------------------------------------------

    bool IsMuteStatus(int part) const override { return m_blk.IsMuteStatus(part); }
    bool IsSoloStatus(int part) const override { return m_blk.IsSoloStatus(part); }
    void SetMuteStatus(int part, bool on, bool send) override;
    void SetSoloStatus(int part, bool on, bool send) override;
    void ResetSoloStatus(bool on);
    void ResetMuteStatus(bool on);
    void ResetSoloMuteMode();
    void SendVolumeParam();
    bool IsInsertStatus(int part);
    // False when the switch was refused (a fourth part) or the mask is
    // missing; the part's address is queued either way once written.
    bool SetInsertStatus(int part, bool on);
    void ClearIrrelevantStatus();
    bool IsPartSwitchStatus(int part, int s);
    void SetPartSwitchStatus(int part, int s, bool on);

    // ---- Changed-address queue (own lock; any thread) ---------------------

    void EditorAddressChanged(const EditorAddressChange &change) override;
    bool GetEditorAddressChange(int &element, int &index, int &sub);

    // ---- Dirty records (never filled: everything is clean) ----------------

    int GetBlkParamCount(uint block) const;
    bool GetBlkDirtyFlag(uint block) const;
    bool GetParamDirtyFlag(uint block, int param) const;
    bool GetBlkAndParamDirtyFlag(uint block, uchar &blockDirty, uchar *&paramDirty) const;

    // ---- Plug-in boards ---------------------------------------------------

    // Selects board (-1: none): the blocks of that board replace the map's
    // blocks of their names from now on. Clearing the check flag of a board
    // that was checked first copies the map's blocks into the board's.
    void SelectPlugInBoard(int board, bool check) override;
    void InitPlugInBoardData() { m_boards.InitData(); }
    // n 0 stands for no board ("----------"); n > 0 is board n - 1.
    bool GetPlugInBoardInfo(int n, PLUGIN_BOARD_INFO &info);
    int GetPlugInBoardNum() { return m_boards.GetPlugInBoardNum(); }
    PLUGIN_BOARD_DATA *GetPlugInBoardData(int b) { return m_boards.GetPlugInBoardData(b); }
    int GetSelectedPlugInBoardNo() const { return m_boards.GetSelectedPlugInBoardNo(); }

    int GetEditBufferInfo(short &id, short &category, short &voice) override;

    // ---- Voice copy rules -------------------------------------------------

    // After a write of size bytes data at (type, address): when address is a
    // part's trigger, the part takes the parameters its voice's copy set
    // names, silently; while the voice-reset flag is set the part's values
    // are sent instead. True when a copy set was found.
    bool CheckTriggerAddres(short type, uchar *address, int addressLength, int size, uchar *data, bool fromRemote);
    // When address is a trigger whose part names no known bank: the part goes
    // to the first bank, program 0 (three parameter changes), then copies.
    bool CheckTriggerAddres2(short type, uchar *address, int addressLength, int size, uchar *data, bool fromRemote);
    // CheckTriggerAddres2 for every part's trigger (after a multi receive);
    // true when a part was set back.
    bool CopyParamSet();
    // One pair of a copy set: the voice map's stored value into the part.
    bool ParamCopy(int category, int voice, const PRM_ADDRESS &source, const PRM_ADDRESS &destination,
                   bool fromRemote);
    // Block copies: after a write of a part's block-copy trigger, the blocks
    // its value names come from the stored voice the part selects, within
    // the rule's memory budget.
    bool CheckTriggerAddres(short type, uchar *address, PARTS_INFO *part, uchar *data, int n, int m,
                            const QString &folder);
    void CopyBlkData(int bank, const COPY_BLKADRINFO &entry, int repeat, ulong value, int size,
                     const QString &folder);
    void CopyToTmpBuff(CEditorBlk *blocks, short category);
    void GetParamList(const PARAM_INFO *record, CStrArray &list);
    void CheckParamList(const QString &path, bool after, int n, CStrArray &saved);
    void CheckWriteParam(const QString &path, int n);

    // ---- Display and assign style tables ----------------------------------

    uint GetStrTblNum() const { return uint(m_dispStyle.GetTableCount()); }
    uint GetStrTblKeyNum(uint table) const;
    QString GetStrTblData(uint table) const;
    // value big-endian in the table's key width, shown through the table.
    QString GetStrTblKeyData(uint table, uint value) const;
    uint GetAssignTblNum() const { return uint(m_asgnStyle.GetStyleCount()); }
    int GetAssignKeyNum(int style) const;
    QString GetAssignTblData(int style, int row) const;

    bool IsDisableCmd(uint n) const { return m_blk.IsDisableCmd(n); }
    int GetVolumeAddressIndex(const uint *record);
    void SendPartAssign();

    // ---- Byte and value helpers -------------------------------------------

    static int GetData(const uchar *bytes, int n);
    static int GetCnvData(int n, const uchar *bytes) { return GetData(bytes, n); }
    static int ConvDataToInt(int n, const uchar *bytes) { return GetData(bytes, n); }
    static void ConvIntToData(int n, int value, uchar *out);
    static void GetVarLenQnt(ulong value, uchar *buffer, ulong *position);
    static QString GetVarLenQnt(ulong value);
    static void SetMetaEvent(int kind, QList<QByteArray> *list);
    void WriteParamList(const QString &, CStrArray &) {}
    void ReadParamList(const QString &, CStrArray &) {}

    // ---- Members handed through -------------------------------------------

    // Voice memory.
    int GetLibCateNum() const { return m_vceMem.GetVoiceMemCategorySize(); }
    int GetVoiceMemCategorySize() const override { return m_vceMem.GetVoiceMemCategorySize(); }
    int GetPresetVoiceCount(int category) const override;
    VCEMEM_CATEGORYINFO GetLibCateInfo(int n) const { return m_vceMem.GetVoiceMemCategoryInfo(n); }
    VCEMEM_CATEGORYINFO GetVoiceMemCategoryInfo(int n) const { return m_vceMem.GetVoiceMemCategoryInfo(n); }
    VCEMEM_INFO GetLibCateInfoAll(int n) const { return m_vceMem.GetVoiceMemCategoryAll(n); }
    int GetLibTemplateNum() const { return m_vceMem.GetVoiceMemTemplateSize(); }
    int GetVoiceMemTemplateSize() const { return m_vceMem.GetVoiceMemTemplateSize(); }
    QString GetLibTemplateName(int n) const { return m_vceMem.GetVoiceMemTemplateName(n); }
    QString GetVoiceMemTemplateName(int n) const { return m_vceMem.GetVoiceMemTemplateName(n); }
    bool CopyToEditBuff(short category, short voice, bool all) override
    {
        return m_vceMem.CopyToEditBuff(category, voice, all);
    }
    bool CopyFromEditBuff(short category, short voice) { return m_vceMem.CopyFromEditBuff(category, voice); }
    bool SwapLibItem(short category, short a, short b) { return m_vceMem.SwapVoiceMem(category, a, b); }
    bool SwapVoiceMem(short category, short a, short b) { return m_vceMem.SwapVoiceMem(category, a, b); }
    bool CopyLibItem(short fc, short fv, short tc, short tv) { return m_vceMem.CopyVoiceMem(fc, fv, tc, tv); }
    bool CopyVoiceMem(short fc, short fv, short tc, short tv) { return m_vceMem.CopyVoiceMem(fc, fv, tc, tv); }
    bool CopyVoiceMem(short category, const uchar *image, short tc, short tv)
    {
        return m_vceMem.CopyVoiceMem(category, image, tc, tv);
    }
    bool MoveLibItem(int category, int from, int to, int count) { return m_vceMem.MoveVoiceMem(category, from, to, count); }
    bool MoveVoiceMem(int category, int from, int to, int count) { return m_vceMem.MoveVoiceMem(category, from, to, count); }
    QString GetVoiceName(short category, short voice) { return m_vceMem.GetVoiceName(category, voice); }
    bool FindVoiceName(short category, const QString &name) { return m_vceMem.FindVoiceName(category, name, -1); }
    bool SetVoiceName(short category, short voice, const QString &name) { return m_vceMem.SetVoiceName(category, voice, name); }
    uchar *GetVoiceMem(short category, short voice, int *size) { return m_vceMem.GetVoiceMem(category, voice, size); }
    const uchar *GetInitVoiceData(short category) const { return m_vceMem.GetInitVoiceData(category); }
    bool InitVoice(short category, short voice)
    {
        m_vceMem.InitVoiceMem(category, voice);
        return true;
    }

    // Bulk engine tables.
    int GetBulkReqTimeOut() const { return m_bulk.GetBulkReqTimeOut(); }
    int GetBulkReqTotalNum(short category) const { return m_bulk.GetBulkReqTotalNum(category); }
    void BulkReqStop() { m_bulk.BulkReqStop(); }
    int GetBulkReqCategorySize() const { return m_bulk.GetBulkReqCategorySize(); }
    QString GetBulkReqCategoryName(int n) const { return m_bulk.GetBulkReqCategoryName(n); }
    void SetBulkReqReady(bool ready) { m_bulk.SetBulkReqReady(ready); }
    bool ReadyNextBulkReq() const { return m_bulk.ReadyNextBulkReq(); }
    BULKOUTITEM GetBulkOutEditBuffItemInfo(short n) const { return m_bulk.GetBulkOutEditBuffItemInfo(n); }
    int GetBulkOutTotalNum(short category) const { return m_bulk.GetBulkOutTotalNum(category); }
    int GetBulkOutCategorySize() const { return m_bulk.GetBulkOutCategorySize(); }
    QString GetBulkOutCategoryName(int n) const { return m_bulk.GetBulkOutCategoryName(n); }
    bool RxBulk(const uchar *message, int length, bool &changed) { return m_bulk.RxBulk(message, length, changed); }
    void SetBulkOutMidiHeaderFooter(const uchar *address) { m_bulk.SetBulkOutMidiHeaderFooter(address); }
    bool BulkOutLibVce(short category, short voice) { return m_bulk.BulkOutLibVce(category, voice); }
    void BulkOutEditBufVce(short item, int unused, int reference, int category)
    {
        m_bulk.BulkOutEditBufVce(item, unused, reference, category);
    }
    void SendEditBuffSelPrmChng(short category, int n) { m_bulk.SendEditBuffSelPrmChng(category, n, -1); }

    // Message templates.
    int GetAdrCateNum() const { return m_format.GetMidiTypeSize(); }
    int GetMidiTypeSize() const { return m_format.GetMidiTypeSize(); }
    int GetAdrCateInfo(int type) const { return m_format.GetMidiTypeInfo(type); }
    int GetMidiTypeInfo(int type) const { return m_format.GetMidiTypeInfo(type); }
    QString GetAdrCateName(int type) const { return m_format.GetMidiTypeName(type); }
    QString GetMidiTypeName(int type) const { return m_format.GetMidiTypeName(type); }
    MIDI_FRMT GetMidiFrmtInfo(int index) const { return m_format.GetMidiFrmtInfo(index); }

    // ---- IMidiCtrlHost / IBlockMapOwner -----------------------------------

    unsigned char GetDeviceNum() const override { return m_deviceNum; }
    unsigned char GetMidiCh() const override { return m_midiCh; }
    const CMidiFormat *GetMidiFormat() const override { return &m_format; }
    bool GetAssignRuleEntry(int rule, int index, int &offset, int &code) const override;
    bool HasVoiceMap() const override { return m_voiceMap != nullptr; }

    // ---- IBulkMapOwner ----------------------------------------------------

    IMidiCtrlHost *GetMidiCtrlHost() override { return this; }
    int GetBlkAdrsCount(int tpl) override { return m_blkAdrs.GetBlkAdrsSize(tpl); }
    void MultiReceived() override;
    void LockMemory(bool on) override;

private:
    // Copies one block of a block copy rule from src (rowCount bytes of the
    // source block) into this map's block at repeat.
    void copyBlock(const PRM_ADDRESS &block, const uchar *src, int srcBytes, uchar srcLength, int repeat);
    // Reads a status mask parameter (type 0) as a number.
    bool readMask(uchar *address, quint32 &mask, PRMINFO &info);
    // Writes a status mask back; false when a conversion or its link fails.
    bool writeMask(uchar *address, quint32 mask, const PRMINFO &info);
    static quint32 queueKey(const EditorAddressChange &change);

    int m_type = 0;
    CPrmCtrl *m_linked = nullptr;
    bool m_boardsAndStyles = true;
    unsigned char m_bulkOut = 0;
    CEditorBlk m_blk;
    CBulk m_bulk;
    CMidiFormat m_format;
    CVceMem m_vceMem;
    QString m_path;
    QString m_loadError;
    CBlkAdrs m_blkAdrs;
    QString m_baseName;
    QString m_dataFolder;
    bool m_boardCheck = false;
    bool m_board2 = false;
    CPlugInBoardBlk m_boards;

    // Changed-address queue: key -> pending. A std::map keeps the cursor
    // valid while entries are added.
    std::map<quint32, bool> m_queue;
    int m_queueCount = 0;
    // A standard recursive mutex: thread checkers see it (Qt's is opaque
    // to them).
    mutable std::recursive_mutex m_queueLock;
    std::map<quint32, bool>::iterator m_cursor;
    std::function<void()> m_waker;

    IMemAPI *m_service = nullptr;
    CPrmCtrl *m_voiceMap = nullptr;
    CCopyBlkInfo m_copyBlk;
    CCopyPrmInfo m_copyPrm;
    CSpecialPrmInfo m_special;
    CDispStyle m_dispStyle;
    CAsgnStyle m_asgnStyle;
    CHdr m_hdr;
    QString m_moduleFolder;
    unsigned char m_deviceNum = 0;
    unsigned short m_msgNum16 = 0;
    unsigned char m_midiCh = 0;
    unsigned char m_msgNum8a = 0;
    unsigned char m_msgNum8b = 0;
    unsigned int m_msgNum32 = 0;
    bool m_voiceReset = false;
    bool m_presetVoices = false;
    bool m_remoteFlag1 = false;
    bool m_remoteFlag2 = false;
    TMIDIProxyInOut *m_midi[2] = {nullptr, nullptr};
    bool m_suppressed = false;

    // Last, so that it goes first: the surface says goodbye to the panel
    // through the map's port while the rest of the map still stands.
    std::unique_ptr<IRemoteSurface> m_remote;
};
