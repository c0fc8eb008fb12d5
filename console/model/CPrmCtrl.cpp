/*
 * Holds one parameter map, the multi map or (with type 1) the voice map, built from definition
 * tables in the component bundle's data folder. It answers the editor's reads, writes, display
 * conversions and library lookups through its block map, voice memory, format and style tables.
 * CreatePrmCtrl must run before use: it resets state, picks the folder and file, and MakeList
 * loads the tables in dependency order. Part mute, solo, insert and switch changes are queued as
 * changed addresses in a keyed pending map, which a notification task drains round-robin through
 * GetEditorAddressChange. Copy rules tie a part's bank and program to its voice: a trigger write
 * copies parameters or whole blocks from voice memory into the part, or resets them to the initial
 * voice.
 */
#include "model/CPrmCtrl.h"

#include "interfaces/EditorBundle.h"
#include "interfaces/IMemAPI.h"
#include "memapi/MemAPITask_KELVA.h"
#include "model/ByteValue.h"
#include "model/CIniFileJob.h"
#include "model/CMidiCtrl.h"
#include "model/IPlugInBoardTable.h"
#include "model/PartAddresses.h"
#include "platform/KCFBundle.h"
#include "utilities/Utilities.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <bitset>
#include <cstring>
#include <vector>

namespace {

// Folders under the module folder that hold the multi map's and the voice map's tables; the preset
// file is looked up in the multi folder, as dataPresetVoicePath shows.
const char kMultiFolder[] = "VOZIVUDI/RX1_2";
const char kVoiceFolder[] = "VOZivudi/RX1_2/RX1_2(Voice)";
const char kPresetFile[] = "RX1_2PRESETS";

// A process-wide override for the module folder, shared by every instance; empty means none, and
// moduleFolder then searches for the bundle.
QString &overrideFolder()
{
    static QString folder;
    return folder;
}

// Address of the insert-effect mask used by IsInsertStatus and SetInsertStatus, one bit per part;
// it is non-const because the block map's calls take uchar pointers.
uchar kInsertAddress[3] = {0x36, 0x00, 0x60};

// A voice name from its stored bytes; where names end in spaces, the
// padding is not part of the name.
QString voiceNameText(const uchar *bytes, int length, char terminator)
{
    // Bytes are taken as Latin-1, one character each, and a negative length gives an empty name;
    // with any terminator other than a space every byte is kept, spaces included.
    QString text = QString::fromLatin1(reinterpret_cast<const char *>(bytes), qMax(0, length));
    if (terminator == ' ') {
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
            --end;
        text.truncate(end);
    }
    return text;
}

} // namespace

CPrmCtrl::CPrmCtrl(IMemAPI *service)
    : m_service(service)
{
    // On the still-empty queue begin equals end, so the first drain starts from the beginning.
    m_cursor = m_queue.begin();
    Init();
    m_voiceMap = nullptr;
    m_boardsAndStyles = true;
    // Linked to itself, GetValToStr tries no second map's style tables.
    m_linked = this;
    m_midi[0] = m_midi[1] = nullptr;
    m_suppressed = false;
}

CPrmCtrl::~CPrmCtrl() = default;

// ---------------------------------------------------------------- construction

void CPrmCtrl::setModuleFolder(const QString &folder)
{
    // Takes effect for maps built afterwards: CreatePrmCtrl reads moduleFolder at build time and
    // keeps the result in m_moduleFolder.
    overrideFolder() = folder;
}

QString CPrmCtrl::moduleFolderOverride()
{
    return overrideFolder();
}

QString CPrmCtrl::moduleFolder()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    // The component's bundle, wherever this library was loaded from: the
    // main program's own folder says nothing about where the data lies. The
    // bundle keeps its resources in <bundle>/Contents/Resources; the data
    // folder lies in the bundle's top folder.
    QString identifier = QString::fromLatin1(kEditorBundleIdentifier);
    // An empty string comes back when the bundle is not found or its location does not end in
    // Contents/Resources.
    if (KCF::BundleGetBundleWithIdentifier(identifier).isNull())
        return QString();
    QDir resources(NS_Utilities::moduleLocation(&identifier));
    // For a location .../X/Contents/Resources the two cdUp calls leave .../X, which is returned.
    if (resources.dirName() == QLatin1String("Resources") && resources.cdUp()
        && resources.dirName() == QLatin1String("Contents") && resources.cdUp())
        return resources.absolutePath();
    return QString();
}

void CPrmCtrl::Init()
{
    // Resets only the per-build settings; tables, queue, link, MIDI ports and the boards flag are
    // left as they are.
    m_presetVoices = false;
    m_remoteFlag1 = false;
    m_remoteFlag2 = false;
    m_type = 0;
    m_path.clear();
    m_deviceNum = 0;
    m_midiCh = 0;
    m_msgNum16 = 0;
    m_msgNum8a = 0;
    m_msgNum8b = 0;
    m_msgNum32 = 0;
    m_boardCheck = false;
    m_board2 = false;
    m_voiceReset = false;
    m_bulkOut = 0;
}

bool CPrmCtrl::CreatePrmCtrl(int type)
{
    Init();
    {
        // Addresses changed before a rebuild name values that are defaults
        // again: the notification task has nothing left to report.
        std::lock_guard<std::recursive_mutex> lock(m_queueLock);
        m_queue.clear();
        // The count must fall with the entries, because GetEditorAddressChange loops while it is
        // non-zero.
        m_queueCount = 0;
        // The old cursor pointed into the cleared map, so it is moved to the new begin.
        m_cursor = m_queue.begin();
    }
    m_type = type;
    m_dataFolder.clear();
    m_moduleFolder = moduleFolder();
    // Any type but 1 builds the multi map; type 1 builds the voice map and turns the board and
    // style tables off, and only the constructor turns them back on.
    if (type != 1) {
        m_baseName = QStringLiteral("MERX1_2");
        m_dataFolder = m_moduleFolder + QLatin1Char('/') + QLatin1String(kMultiFolder) + QLatin1Char('/');
    } else {
        m_baseName = QStringLiteral("VERX1_2");
        m_dataFolder = m_moduleFolder + QLatin1Char('/') + QLatin1String(kVoiceFolder) + QLatin1Char('/');
        m_boardsAndStyles = false;
    }
    // Every table loader reads this one file, <data folder><base name>.tpm.
    m_path = m_dataFolder + m_baseName + QLatin1String(".tpm");
    return MakeList();
}

bool CPrmCtrl::MakeList()
{
    m_loadError.clear();
    // The first loader that stops ends the build; its reason is the one
    // worth showing (later tables were not read).
    const auto fail = [this](const QString &reason) {
        // An empty loader message is replaced by a generic one naming the file, so m_loadError is
        // never empty after a failure.
        m_loadError = reason.isEmpty() ? QStringLiteral("%1: the tables could not be read").arg(m_path) : reason;
        return false;
    };
    // The header and format load first because the later loaders are wired by InitSet to the
    // format, and some to earlier loaders, before they read.
    if (!m_hdr.MakeList(m_path))
        return fail(m_hdr.ErrorString());
    if (!m_format.MakeList(m_path))
        return fail(m_format.ErrorString());
    m_blk.InitSet(this, &m_format);
    if (!m_blk.MakeList(m_path))
        return fail(m_blk.ErrorString());
    m_blkAdrs.InitSet(&m_format);
    if (!m_blkAdrs.MakeList(m_path))
        return fail(m_blkAdrs.ErrorString());
    m_vceMem.InitSet(&m_blk, &m_format, this);
    if (!m_vceMem.MakeList(m_path))
        return fail(m_vceMem.ErrorString());
    m_bulk.InitSet(this, &m_blk, &m_vceMem, &m_format);
    if (!m_bulk.MakeList(m_path))
        return fail(m_bulk.ErrorString());
    if (m_boardsAndStyles) {
        // Boards first: the styles' board tables get a row per board, and
        // the block map resolves its blocks through the selected board.
        m_boards.MakeList(m_dataFolder, &m_blk);
        m_blk.SetPlugInBoardBlk(&m_boards);
        if (!m_dispStyle.MakeList(m_path, &m_boards))
            return fail(m_dispStyle.ErrorString());
        if (!m_asgnStyle.MakeList(m_path, &m_boards))
            return fail(m_asgnStyle.ErrorString());
    }
    // The copy and special rules drop what they cannot read and let the
    // build go on; only a file that cannot be read at all stops it.
    m_copyBlk.InitSet(&m_format, this);
    m_copyBlk.MakeList(m_path);
    m_copyPrm.InitSet(&m_format, this);
    if (!m_copyPrm.MakeList(m_path))
        return fail(QStringLiteral("%1: the file is missing or cannot be read").arg(m_path));
    m_special.InitSet(&m_format, this);
    if (!m_special.MakeList(m_path))
        return fail(QStringLiteral("%1: the file is missing or cannot be read").arg(m_path));
    // Only the multi map initialises the surface, and only when SetRemoteSurface ran before the
    // build.
    if (m_type == 0 && m_remote)
        m_remote->InitSet(this, 1, m_moduleFolder + QLatin1Char('/') + QLatin1String(kMultiFolder));
    // The voice map reloads its preset voices at the end of every build; m_presetVoices records
    // whether the load succeeded.
    if (m_type == 1)
        m_presetVoices = LoadPresetVoice();
    return true;
}

void CPrmCtrl::SetRemoteSurface(std::unique_ptr<IRemoteSurface> surface)
{
    // Takes ownership; set it before CreatePrmCtrl, because the surface's InitSet runs only inside
    // MakeList.
    m_remote = std::move(surface);
}

void CPrmCtrl::SetAddressChangeWaker(std::function<void()> waker)
{
    // Guarded by the queue lock because EditorAddressChanged calls the waker while holding it.
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    m_waker = std::move(waker);
}

// ---------------------------------------------------------------- library items

QString CPrmCtrl::GetLibItemName(int tpl, short category, int row, int voice)
{
    // Rows outside the template's header table give an empty name.
    if (row < 0 || row >= GetLibHdrNum(tpl))
        return QString();
    LIBHDRDATA r = GetLibHdrData(tpl, row);
    uchar *address = reinterpret_cast<uchar *>(r.address.data());
    // Three kinds of row: a name row reads text from the voice image, a row with an address shows
    // the converted parameter value, and a row without one shows the voice number itself.
    if (r.nameFlag) {
        uchar *position = nullptr;
        uchar byteSize = 0;
        short blockSize = 0;
        int size = 0;
        // The image start and size bound the read, so a name never runs past the end of the
        // voice's data.
        const uchar *image = m_vceMem.GetVoiceMem(category, short(voice), &size);
        if (!image || r.adrsLen == 0
            || !m_vceMem.GetData(category, short(voice), address, position, byteSize, blockSize, true, r.adrsLen))
            return QString();
        // Bytes left in the image from the name's start; e.g. a 100-byte image with the name at
        // offset 96 and a row length of 10 gives 4 characters.
        const int room = int(image + size - position);
        return voiceNameText(position, qMin(int(r.length), room), m_blk.GetVoiceNameTerminator());
    }
    if (r.adrsLen != 0) {
        uchar *position = nullptr;
        uchar byteSize = 0;
        short blockSize = 0;
        // The value is converted at the row type's address length.
        if (r.adrsLen < CEditorBlk::AdrLenOf(&m_format, r.midiType)
            || !m_vceMem.GetData(category, short(voice), address, position, byteSize, blockSize, true, r.adrsLen))
            return QString();
        // Sized by the stored byte count; MidiToData writes the converted value here at the
        // parameter's own length.
        std::vector<uchar> value(byteSize, 0);
        if (!MidiToData(r.midiType, address, position, value.data()))
            return QString();
        QString text;
        if (GetValToStr(0, address, value.data(), text))
            return text;
        // A memory-size parameter counts what the voice takes beyond the
        // template's offset.
        qint64 number = quint32(GetData(value.data(), qMin(int(byteSize), 4)));
        if (m_vceMem.IsMemoryAddress(tpl, &r))
            number -= m_copyBlk.GetMemoryOffsetSize(tpl);
        return QString::number(number);
    }
    // The voice number, in the row's byte count, through its display style;
    // a style without a text for it leaves the plain number.
    if (r.length > 0 && r.length <= 0xFF) {
        std::vector<uchar> bytes(size_t(r.length), 0);
        ConvIntToData(r.length, voice, bytes.data());
        QString text;
        if (m_dispStyle.GetDispStyle(r.dispStyle, bytes.data(), uchar(r.length), text, &m_blk))
            return text;
    }
    // Also the result for a zero or over-long row length.
    return QString::number(voice);
}

bool CPrmCtrl::GetLibItemData(int tpl, short category, int row, int voice, uchar *out)
{
    // A null output, an out-of-range row or a name row gives false: name rows carry no data value.
    if (!out || row < 0 || row >= GetLibHdrNum(tpl))
        return false;
    LIBHDRDATA r = GetLibHdrData(tpl, row);
    if (r.nameFlag)
        return false;
    if (r.adrsLen != 0) {
        uchar *address = reinterpret_cast<uchar *>(r.address.data());
        uchar *position = nullptr;
        uchar byteSize = 0;
        short blockSize = 0;
        if (r.adrsLen < CEditorBlk::AdrLenOf(&m_format, r.midiType)
            || !m_vceMem.GetData(category, short(voice), address, position, byteSize, blockSize, true, r.adrsLen))
            return false;
        // out must hold the parameter's data length.
        return MidiToData(r.midiType, address, position, out);
    }
    // A row without an address yields the voice number written over the row's length in bytes.
    ConvIntToData(r.length, voice, out);
    return true;
}

QString CPrmCtrl::GetEdtBufVceName(int tpl)
{
    // Reads from the block map's current data, the edit buffer, not from voice memory, using the
    // first header row's address and length.
    if (GetLibHdrNum(tpl) == 0)
        return QString();
    LIBHDRDATA r = GetLibHdrData(tpl, 0);
    uchar *address = reinterpret_cast<uchar *>(r.address.data());
    uchar *value = nullptr;
    uchar length = 0;
    BLK blk;
    // A scratch buffer of at least one byte that GetBlk fills; its contents are not used
    // afterwards.
    QByteArray base(qMax(1, int(r.adrsLen)), '\0');
    // The block map reads the address at its type's length.
    if (r.adrsLen == 0 || r.adrsLen < CEditorBlk::AdrLenOf(&m_format, r.midiType)
        || !m_blk.GetData(r.midiType, address, value, length)
        || !m_blk.GetBlk(r.midiType, address, reinterpret_cast<uchar *>(base.data()), blk) || !blk.curData)
        return QString();
    // The name runs over several parameters of the block: never past it.
    int room = r.length;
    // e.g. a 64-byte block with the name at offset 60 and a row length of 10 gives 4 characters; a
    // value outside the block falls back to the parameter's own length.
    if (value >= blk.curData && value < blk.curData + blk.memSize)
        room = qMin(room, int(blk.curData + blk.memSize - value));
    else
        room = qMin(room, int(length));
    return voiceNameText(value, room, m_blk.GetVoiceNameTerminator());
}

// ---------------------------------------------------------------- preset cache

QString CPrmCtrl::userPresetVoicePath()
{
    // The per-user copy written by StorePresetVoice; once it exists it shadows the data folder's
    // file.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/')
        + QLatin1String(kPresetFile);
}

QString CPrmCtrl::dataPresetVoicePath() const
{
    // Usable before a build too, while m_moduleFolder is still empty.
    const QString module = m_moduleFolder.isEmpty() ? moduleFolder() : m_moduleFolder;
    return module + QLatin1Char('/') + QLatin1String(kMultiFolder) + QLatin1Char('/') + QLatin1String(kPresetFile);
}

bool CPrmCtrl::LoadPresetVoice()
{
    const QString user = userPresetVoicePath();
    // The user's copy is read only if the file exists; otherwise the data folder's file is.
    return LoadPresetVoice(QFileInfo::exists(user) ? user : dataPresetVoicePath());
}

bool CPrmCtrl::LoadPresetVoice(const QString &path)
{
    return m_vceMem.LoadPresetVoiceData(path);
}

void CPrmCtrl::StorePresetVoice()
{
    const QString path = userPresetVoicePath();
    // The application data folder may not exist yet at the first store.
    QDir().mkpath(QFileInfo(path).absolutePath());
    StorePresetVoice(path);
}

void CPrmCtrl::StorePresetVoice(const QString &path)
{
    m_vceMem.StorePresetVoiceData(path);
    m_presetVoices = true;
}

// ---------------------------------------------------------------- data access

bool CPrmCtrl::SetData(short type, uchar *address, uchar *data, bool &linked, LINKFLAG link, MIDIFLAG midi,
                       bool fromRemote, uchar dirty)
{
    // The special-parameter check runs even when the block map refused the store, always with a
    // three-byte address length.
    const bool stored = m_blk.SetData(type, address, data, linked, link, midi, fromRemote, dirty);
    m_special.CheckSpParam(type, address, 3);
    return stored;
}

bool CPrmCtrl::GetData(short type, uchar *address, uchar *&data, uchar &size)
{
    // While m_voiceReset is set, a read that hits a copy rule's trigger runs the copy rules, which
    // resend the part's own values and clear the flag.
    const bool found = m_blk.GetData(type, address, data, size);
    if (found && m_voiceReset)
        CheckTriggerAddres(type, address, 3, size, data, false);
    return found;
}

bool CPrmCtrl::GetValToStr(uint type, uchar *address, uchar *data, QString &text)
{
    // The parameter's information is found where its block and group are:
    // one look-up answers whether it exists.
    PRMINFO info;
    // Fails on null data or an address the block map does not know.
    return data && m_blk.GetPrmInfo(short(type), address, info) && GetValToStr(info, data, text);
}

bool CPrmCtrl::GetValToStr(const PRMINFO &info, uchar *data, QString &text)
{
    if (!data)
        return false;
    // The voice map keeps no tables of its own: its parameters are shown
    // through the multi map's.
    return m_dispStyle.GetDispStyle(info.dispStyle, data, info.length, text, &m_blk)
        || (m_linked && m_linked != this
            && m_linked->m_dispStyle.GetDispStyle(info.dispStyle, data, info.length, text, &m_blk));
}

bool CPrmCtrl::GetValToStr(uint type, uchar *address, uchar *data, char *out)
{
    QString text;
    if (!out || !GetValToStr(type, address, data, text))
        return false;
    // out must hold CIniFileJob::TokenBufferSize bytes: longer text is cut to one less and
    // terminated, and characters outside Latin-1 come out as '?'.
    const QByteArray bytes = text.toLatin1().left(CIniFileJob::TokenBufferSize - 1);
    std::memcpy(out, bytes.constData(), size_t(bytes.size()));
    out[bytes.size()] = '\0';
    return true;
}

namespace {

// The conversions between MIDI and data values differ only in the assign
// style routine; each uses the parameter's own style and length.
using StyleRoutine = bool (CAsgnStyle::*)(short style, uchar *in, uchar *out, uchar n);

bool convertByStyle(CEditorBlk &blk, CAsgnStyle &styles, StyleRoutine routine, short type, uchar *address,
                    uchar *in, uchar *out)
{
    PRMINFO info;
    if (!in || !out || !blk.GetPrmInfo(type, address, info))
        return false;
    // The routine is a pointer to a member of the assign style table, so the four wrappers below
    // differ only in which one they pass; style and data length come from the block map.
    return (styles.*routine)(info.assignStyle, in, out, info.length);
}

} // namespace

bool CPrmCtrl::MidiToData(short type, uchar *address, uchar *midi, uchar *out)
{
    // False when either buffer is null, the address is unknown or the style routine rejects the
    // value.
    return convertByStyle(m_blk, m_asgnStyle, &CAsgnStyle::MidiToData, type, address, midi, out);
}

bool CPrmCtrl::MidiToDataMin(short type, uchar *address, uchar *midi, uchar *out)
{
    return convertByStyle(m_blk, m_asgnStyle, &CAsgnStyle::MidiToDataMin, type, address, midi, out);
}

bool CPrmCtrl::MidiToDataMax(short type, uchar *address, uchar *midi, uchar *out)
{
    return convertByStyle(m_blk, m_asgnStyle, &CAsgnStyle::MidiToDataMax, type, address, midi, out);
}

bool CPrmCtrl::DataToMidi(short type, uchar *address, uchar *data, uchar *out)
{
    return convertByStyle(m_blk, m_asgnStyle, &CAsgnStyle::DataToMidi, type, address, data, out);
}

bool CPrmCtrl::GetPrmName(short type, uchar *address, QString &name)
{
    PRMINFO info;
    const bool found = m_blk.GetPrmInfo(type, address, info);
    // Cleared on failure, so callers never see a stale name.
    name = found ? info.name : QString();
    return found;
}

int CPrmCtrl::GetBlkNumberOrNone(uchar *address)
{
    BLK blk;
    int number = 0;
    // Looked up as type 0; NoBlock tells an unknown address apart from block number 0.
    return m_blk.GetBlk(0, address, blk, number) ? number : NoBlock;
}

// ---------------------------------------------------------------- MIDI ports

TMIDIProxyInOut *CPrmCtrl::MIDI(int port)
{
    // While suppressed both ports read as absent, though SetMIDI still records new proxies.
    if (m_suppressed || port < 0 || port > 1)
        return nullptr;
    return m_midi[port];
}

void CPrmCtrl::SetMIDI(TMIDIProxyInOut *proxy, int port)
{
    if (port < 0 || port > 1)
        return;
    // The surface resends its whole state through port 1, so the new port
    // must be in place before it does.
    m_midi[port] = proxy;
    // Only the multi map with a surface refreshes, and only when a proxy arrives on port 1.
    if (port == 1 && m_type == 0 && proxy && m_remote)
        m_remote->Refresh(15);
}

int CPrmCtrl::ChangeParam(RCPARAM_INFO *info)
{
    // Forwarded for the multi map only; the result is always 0.
    if (m_type == 0 && m_remote)
        m_remote->ChangeParam(info);
    return 0;
}

bool CPrmCtrl::GetAssignRuleEntry(int rule, int index, int &offset, int &code) const
{
    // const_cast only because the block map's lookup is non-const; the rule data is only read, and
    // a bad rule or index leaves offset and code unchanged.
    const ASSIGN_RULE_DATA *data = const_cast<CEditorBlk &>(m_blk).GetAssignRuleData(rule);
    if (!data || index < 0 || index >= data->entries.size())
        return false;
    offset = data->entries.at(index).offset;
    code = data->entries.at(index).code;
    return true;
}

// ---------------------------------------------------------------- part status

void CPrmCtrl::SetMuteStatus(int part, bool on, bool send)
{
    // Queued before and whatever the outcome, so the part's mute change is always reported.
    EditorAddressChanged({1, part, 0});
    // Volume is sent only when the block map's SetMuteStatus returns true, no part is soloed (solo
    // then decides every volume) and the caller asked to send.
    if (m_blk.SetMuteStatus(part, on) && !m_blk.IsSoloMode() && send)
        m_blk.SendVolumeParam(part, on);
    if (m_type == 0 && m_remote)
        m_remote->SetMuteStatus(part, on);
}

void CPrmCtrl::SetSoloStatus(int part, bool on, bool send)
{
    // In the volume calls true silences a part and false lets it sound, as SendVolumeParam shows.
    // The first solo silences every part not soloed, a further solo frees only this part, the last
    // solo off restores each part's mute, and solo off with others left silences this part.
    const bool wasSolo = m_blk.IsSoloMode();
    if (m_blk.SetSoloStatus(part, on) && send) {
        const int parts = m_blk.GetVolumeNum();
        if (on && !wasSolo) {
            for (int i = 0; i < parts; ++i)
                m_blk.SendVolumeParam(i, !m_blk.IsSoloStatus(i));
        } else if (on) {
            m_blk.SendVolumeParam(part, false);
        } else if (!m_blk.IsSoloMode()) {
            for (int i = 0; i < parts; ++i)
                m_blk.SendVolumeParam(i, m_blk.IsMuteStatus(i));
        } else {
            m_blk.SendVolumeParam(part, true);
        }
    }
    if (m_type == 0 && m_remote)
        m_remote->SetSoloStatus(part, on);
    EditorAddressChanged({1, part, 1});
}

void CPrmCtrl::ResetSoloStatus(bool on)
{
    // Changes stored status only: nothing is sent, queued or mirrored to the surface.
    for (int i = 0; i < m_blk.GetVolumeNum(); ++i)
        m_blk.SetSoloStatus(i, on);
}

void CPrmCtrl::ResetMuteStatus(bool on)
{
    for (int i = 0; i < m_blk.GetVolumeNum(); ++i)
        m_blk.SetMuteStatus(i, on);
}

void CPrmCtrl::MultiReceived()
{
    // The received multi reaches the edit buffer first, so the bank fix, link reset and surface
    // refresh see the new values; solo and mute are cleared last.
    CopyToEditBuff(0, 0, false);
    // A part whose bank the editor does not know goes to the first bank.
    CopyParamSet();
    ResetLink();
    if (m_remote)
        m_remote->Refresh(15);
    ResetSoloMuteMode();
}

void CPrmCtrl::LockMemory(bool on)
{
    // The map's side of the lock the engine holds through a scoped guard.
    if (m_service)
        m_service->MAPI_lock(on);
}

void CPrmCtrl::ResetSoloMuteMode()
{
    // Read before clearing: volumes are resent only if some part was soloed or muted, since
    // otherwise nothing was silenced.
    const bool modeWasOn = m_blk.IsSoloMode() || m_blk.IsMuteMode();
    for (int i = 0; i < m_blk.GetVolumeNum(); ++i) {
        m_blk.SetSoloStatus(i, false);
        m_blk.SetMuteStatus(i, false);
        if (m_type == 0 && m_remote) {
            m_remote->SetMuteStatus(i, false);
            m_remote->SetSoloStatus(i, false);
        }
    }
    if (modeWasOn)
        SendVolumeParam();
}

void CPrmCtrl::SendVolumeParam()
{
    // Soloed parts sound and muted parts are silenced; the rest are silenced only in solo mode.
    const bool solo = m_blk.IsSoloMode();
    for (int i = 0; i < m_blk.GetVolumeNum(); ++i) {
        if (m_blk.IsSoloStatus(i))
            m_blk.SendVolumeParam(i, false);
        else if (m_blk.IsMuteStatus(i))
            m_blk.SendVolumeParam(i, true);
        else
            m_blk.SendVolumeParam(i, solo);
    }
}

bool CPrmCtrl::readMask(uchar *address, quint32 &mask, PRMINFO &info)
{
    uchar *midi = nullptr;
    uchar size = 0;
    // Only values of 1 to 4 bytes whose stored size equals the data length are read, so the mask
    // fits 32 bits.
    if (!m_blk.GetData(0, address, midi, size) || !m_blk.GetPrmInfo(0, address, info) || size == 0 || size > 4
        || info.length != size)
        return false;
    uchar data[4] = {};
    if (!MidiToData(0, address, midi, data))
        return false;
    // Bit n of the result stands for part or switch n.
    mask = quint32(GetData(data, size));
    return true;
}

bool CPrmCtrl::writeMask(uchar *address, quint32 mask, const PRMINFO &info)
{
    uchar data[4] = {};
    uchar midi[4] = {};
    // Written at the parameter's data length, converted to MIDI, then stored with link and MIDI
    // output on and dirty value 0xFF.
    ConvIntToData(info.length, int(mask), data);
    if (!DataToMidi(0, address, data, midi))
        return false;
    bool linked = false;
    // The store's own result is not used; a linked parameter must also pass ResetLink for the
    // write to count.
    SetData(0, address, midi, linked, LINK_ON, MIDI_ON, false, 0xFF);
    if (linked && !m_blk.ResetLink(0, address, midi, info.length, info.linkIndex))
        return false;
    return true;
}

bool CPrmCtrl::IsInsertStatus(int part)
{
    quint32 mask = 0;
    PRMINFO info;
    // e.g. a 2-byte mask covers parts 0 to 15; a negative or higher part reads as off.
    if (part < 0 || !readMask(kInsertAddress, mask, info) || part >= info.length * 8)
        return false;
    return (mask >> part) & 1u;
}

bool CPrmCtrl::SetInsertStatus(int part, bool on)
{
    quint32 mask = 0;
    PRMINFO info;
    if (part < 0 || !readMask(kInsertAddress, mask, info) || part >= info.length * 8)
        return false;
    bool taken = true;
    if (on) {
        // At most three parts hold an insert effect.
        if (std::bitset<32>(mask).count() < 3 || (mask >> part) & 1u)
            mask |= 1u << part;
        else
            taken = false;
    } else {
        mask &= ~(1u << part);
    }
    // Written back even when refused or unchanged, which stores and sends the same mask again.
    if (!writeMask(kInsertAddress, mask, info))
        return false;
    // Queued also when refused: the part's switch shows the state kept.
    EditorAddressChanged({1, part, 2});
    return taken;
}

void CPrmCtrl::ClearIrrelevantStatus()
{
    // The list of parts whose insert status is cleared here is empty.
}

bool CPrmCtrl::IsPartSwitchStatus(int part, int s)
{
    // Switch s lives in byte SwitchBytes + s/8 of the part's block at bit s%8, e.g. s = 10 is bit
    // 2 of byte SwitchBytes + 1; part and byte offset must each fit one address byte.
    if (part < 0 || part > 0xFF || s < 0 || PartAddress::SwitchBytes + s / 8 > 0xFF)
        return false;
    uchar address[3] = {PartAddress::Block, uchar(part), uchar(PartAddress::SwitchBytes + s / 8)};
    quint32 mask = 0;
    PRMINFO info;
    if (!readMask(address, mask, info))
        return false;
    return (mask >> (s % 8)) & 1u;
}

void CPrmCtrl::SetPartSwitchStatus(int part, int s, bool on)
{
    if (part < 0 || part > 0xFF || s < 0 || PartAddress::SwitchBytes + s / 8 > 0xFF)
        return;
    uchar address[3] = {PartAddress::Block, uchar(part), uchar(PartAddress::SwitchBytes + s / 8)};
    quint32 mask = 0;
    PRMINFO info;
    if (!readMask(address, mask, info))
        return;
    if (on)
        mask |= 1u << (s % 8);
    else
        mask &= ~(1u << (s % 8));
    if (!writeMask(address, mask, info))
        return;
    // Queued only after a successful write.
    EditorAddressChanged({2, part, s});
}

// ---------------------------------------------------------------- changed-address queue

quint32 CPrmCtrl::queueKey(const EditorAddressChange &change)
{
    // element goes to bits 20-31, sub to 8-19 and index to 0-7, each cut to its width; e.g.
    // element 1, sub 5, index 2 gives 0x00100502, and an index of 258 keeps only 2.
    return (quint32(change.element) & 0xFFF) << 20 | (quint32(change.sub) & 0xFFF) << 8
        | (quint32(change.index) & 0xFF);
}

void CPrmCtrl::EditorAddressChanged(const EditorAddressChange &change)
{
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    // operator[] adds a false entry for a new key; a key already pending is neither counted again
    // nor wakes anyone, so repeated changes between drains give one report.
    bool &pending = m_queue[queueKey(change)];
    if (pending)
        return;
    pending = true;
    ++m_queueCount;
    // Waking the task takes only the task's own wait condition, so doing it
    // under the queue's lock adds no lock order with the memory lock.
    if (m_service) {
        if (MemAPITask_KELVA *task = m_service->MAPI_memApiTaskObject(nullptr))
            task->alert();
    }
    // Called under the queue lock, so the waker must not wait on a thread that takes this lock.
    if (m_waker)
        m_waker();
}

bool CPrmCtrl::GetEditorAddressChange(int &element, int &index, int &sub)
{
    std::lock_guard<std::recursive_mutex> lock(m_queueLock);
    // Entries are only cleared, never erased, so the cursor stays valid between calls and the map
    // keeps every key seen since the last rebuild.
    if (m_cursor == m_queue.end())
        m_cursor = m_queue.begin();
    bool taken = false;
    // Continues from where the last call stopped and wraps past the end, so a busy key cannot
    // starve others; a non-zero count means some entry is pending, which ends the loop.
    while (m_queueCount != 0 && !taken) {
        if (m_cursor == m_queue.end()) {
            if (m_queue.empty())
                break;
            m_cursor = m_queue.begin();
        }
        if (m_cursor->second) {
            m_cursor->second = false;
            --m_queueCount;
            const quint32 key = m_cursor->first;
            // The out parameters come back in element, index, sub order.
            element = int(key >> 20);
            sub = int((key >> 8) & 0xFFF);
            index = int(key & 0xFF);
            taken = true;
        }
        ++m_cursor;
    }
    return taken;
}

// ---------------------------------------------------------------- dirty records

int CPrmCtrl::GetBlkParamCount(uint) const
{
    return 0;
}

bool CPrmCtrl::GetBlkDirtyFlag(uint) const
{
    return false;
}

bool CPrmCtrl::GetParamDirtyFlag(uint, int) const
{
    return false;
}

bool CPrmCtrl::GetBlkAndParamDirtyFlag(uint block, uchar &blockDirty, uchar *&paramDirty) const
{
    // No dirty records are kept: both outputs are cleared and only the block number is checked
    // against the block count.
    blockDirty = 0;
    paramDirty = nullptr;
    return block < uint(m_blk.GetBlkCount());
}

// ---------------------------------------------------------------- boards

void CPrmCtrl::SelectPlugInBoard(int board, bool check)
{
    // Leaving check mode (on before, off now) copies the map's block contents into each of the
    // board's blocks of the same shape before the board is selected; board -1 copies nothing.
    const bool previous = m_boardCheck;
    m_boardCheck = check;
    if (!check && previous && board != -1) {
        // The board takes over what the map's blocks of its shape hold.
        if (QList<BLK> *blocks = m_boards.GetPlugInBoardBlk(board)) {
            for (BLK &b : *blocks) {
                BLK own;
                if (m_blk.GetBlk(b, own) && own.curData && b.curData && b.memSize > 0)
                    std::memcpy(b.curData, own.curData, size_t(b.memSize));
            }
        }
    }
    m_boards.SetSelectedPlugInBoardNo(board);
}

bool CPrmCtrl::GetPlugInBoardInfo(int n, PLUGIN_BOARD_INFO &info)
{
    // Entry 0 is the no-board placeholder; entry n is board n - 1 of the table.
    if (n == 0) {
        info.name = QStringLiteral("----------");
        return true;
    }
    return m_boards.GetPlugInBoardInfo(n - 1, &info);
}

int CPrmCtrl::GetEditBufferInfo(short &id, short &category, short &voice)
{
    short recordedId = -1;
    unsigned short recordedCategory = 0xFFFF;
    short recordedVoice = 0;
    // Left at their defaults, category 0xFFFF and id -1 mean nothing was recorded.
    m_bulk.GetEditBufferSource(recordedId, recordedCategory, recordedVoice);
    if (recordedCategory != 0xFFFF) {
        id = recordedId;
        category = short(recordedCategory);
        voice = recordedVoice;
        return 0;
    }
    // With only an id, the category is the first whose cateNum1 equals the id's low byte, or the
    // category count when none does; voice is 0.
    if (recordedId != -1) {
        id = recordedId;
        const int n = m_vceMem.GetVoiceMemCategorySize();
        int c = 0;
        while (c < n && m_vceMem.GetVoiceMemCategoryAll(c).cateNum1 != uchar(recordedId))
            ++c;
        category = short(c);
        voice = 0;
        return 1;
    }
    // Nothing recorded: all three are 0 and the result is -1.
    id = category = voice = 0;
    return -1;
}

// ---------------------------------------------------------------- style tables

uint CPrmCtrl::GetStrTblKeyNum(uint table) const
{
    const DSOBJ *t = m_dispStyle.GetTable(int(table));
    return t ? uint(t->entries.size()) : 0;
}

QString CPrmCtrl::GetStrTblData(uint table) const
{
    const DSOBJ *t = m_dispStyle.GetTable(int(table));
    return t ? QStringLiteral("%1").arg(QString::fromLatin1(t->name)) : QString();
}

QString CPrmCtrl::GetStrTblKeyData(uint table, uint value) const
{
    const DSOBJ *t = m_dispStyle.GetTable(int(table));
    // Key tables are reached as display style table + 100, so the table number must leave room for
    // that offset in a short.
    if (!t || table > 0x7FFF - 100)
        return QString();
    uchar bytes[256] = {};
    ConvIntToData(t->keyWidth, int(value), bytes);
    QString text;
    m_dispStyle.GetDispStyle(short(table + 100), bytes, t->keyWidth, text, nullptr);
    return text;
}

int CPrmCtrl::GetAssignKeyNum(int style) const
{
    const AS_DATA *table = m_asgnStyle.GetStyleTable(style);
    return table ? table->rowCount : 0;
}

QString CPrmCtrl::GetAssignTblData(int style, int row) const
{
    const AS_DATA *table = m_asgnStyle.GetStyleTable(style);
    if (!table || !table->rows || row < 0 || row >= table->rowCount)
        return QString();
    // Each byte is right-aligned in three characters; e.g. a row of 1 and 64 gives "  1 64".
    const int width = table->rowWidth & 0xFF;
    QString text;
    for (int b = 0; b < width; ++b)
        text += QStringLiteral("%1").arg(int(table->rows[row * width + b]), 3);
    return text;
}

int CPrmCtrl::GetVolumeAddressIndex(const uint *record)
{
    // record[1] is the address type, record[2] the byte count and record[3] onward one address
    // byte per element; record[0] is not read, and the first volume whose type and bytes match
    // wins.
    if (!record)
        return -1;
    for (int i = 0; i < m_blk.GetVolumeNum(); ++i) {
        int type = 0;
        const uchar *address = m_blk.GetVolumeAddress(i, type);
        const int length = CEditorBlk::AdrLenOf(&m_format, type);
        if (!address || uint(type) != record[1] || record[2] > uint(length))
            continue;
        bool equal = true;
        for (uint b = 0; b < record[2] && equal; ++b)
            equal = address[b] == uchar(record[3 + b]);
        if (equal)
            return i;
    }
    return -1;
}

void CPrmCtrl::SendPartAssign()
{
    if (m_blk.IsPartMode())
        m_blk.SendPartAssignPrmChng();
}

// ---------------------------------------------------------------- byte helpers

int CPrmCtrl::GetData(const uchar *bytes, int n)
{
    return ByteValue::read(bytes, n);
}

void CPrmCtrl::ConvIntToData(int n, int value, uchar *out)
{
    ByteValue::write(n, value, out);
}

void CPrmCtrl::GetVarLenQnt(ulong value, uchar *buffer, ulong *position)
{
    if (!buffer || !position)
        return;
    // The MIDI variable-length quantity: 7 bits per byte, most significant group first, top bit
    // set on all but the last; cut to 28 bits, so at most four bytes. e.g. 200 gives 0x81 0x48.
    value &= 0x0FFFFFFFul; // four groups of 7 bits at most
    uchar groups[4];
    int n = 0;
    do {
        groups[n++] = uchar(value & 0x7F);
        value >>= 7;
    } while (value && n < 4);
    while (n > 0) {
        --n;
        // position advances by each byte written; the buffer needs four free bytes from it.
        buffer[(*position)++] = uchar(groups[n] | (n ? 0x80 : 0x00));
    }
}

QString CPrmCtrl::GetVarLenQnt(ulong value)
{
    uchar buffer[4];
    ulong position = 0;
    GetVarLenQnt(value, buffer, &position);
    QString text;
    // Each byte becomes the character of the same code, so the string carries the raw bytes.
    for (ulong i = 0; i < position; ++i)
        text += QChar(buffer[i]);
    return text;
}

void CPrmCtrl::SetMetaEvent(int kind, QList<QByteArray> *list)
{
    // Appends one of three fixed byte sequences for kinds 0, 1 and 2; any other kind appends
    // nothing.
    if (!list)
        return;
    static const char timeSignature[] = {'\x00', '\xFF', '\x58', '\x04', '\x04', '\x02', '\x18', '\x08'};
    static const char tempo[] = {'\x00', '\xFF', '\x51', '\x03', '\x07', '\xA1', '\x20'};
    static const char smpte[] = {'\x00', '\xFF', '\x54', '\x05', '\x06', '\x00', '\x00', '\x00', '\x00'};
    switch (kind) {
    case 0:
        list->append(QByteArray(timeSignature, sizeof timeSignature));
        break;
    case 1:
        list->append(QByteArray(tempo, sizeof tempo));
        break;
    case 2:
        list->append(QByteArray(smpte, sizeof smpte));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- voice copy rules

namespace {

// A value read over size bytes, big-endian (at most the low 32 bits).
quint32 valueOver(const uchar *bytes, int size)
{
    // e.g. bytes 0x01 0x02 give 258; a null pointer or size 0 gives 0, and with more than four
    // bytes only the last four remain.
    quint32 v = 0;
    for (int i = 0; bytes && i < size; ++i)
        v = v << 8 | bytes[i];
    return v;
}

uchar *raw(QByteArray &a)
{
    return reinterpret_cast<uchar *>(a.data());
}

// The bank select a copy rule's trigger goes with: where its MSB and LSB
// stand in the multi and their bytes there.
struct TriggerBank
{
    QByteArray msbAddress;
    QByteArray lsbAddress;
    uchar *msb = nullptr;
    uchar *lsb = nullptr;
    uchar msbSize = 0;
    uchar lsbSize = 0;

    // False when rule r names no bank select or the multi lacks one.
    bool read(CCopyPrmInfo &rules, CEditorBlk &blk, short type, int r)
    {
        // The addresses are kept in the struct so raw() can hand out writable pointers; msb and
        // lsb receive GetData's pointers, which CheckTriggerAddres2 writes through.
        msbAddress = rules.GetBankMSB(r);
        lsbAddress = rules.GetBankLSB(r);
        return !msbAddress.isEmpty() && !lsbAddress.isEmpty() && blk.GetData(type, raw(msbAddress), msb, msbSize)
            && blk.GetData(type, raw(lsbAddress), lsb, lsbSize);
    }
};

} // namespace

bool CPrmCtrl::CheckTriggerAddres(short type, uchar *address, int addressLength, int size, uchar *data,
                                  bool fromRemote)
{
    // The copy rule whose trigger is this address; -1 means the write triggers nothing.
    const int r = m_copyPrm.CheckTriggerAddres(type, address, addressLength);
    if (r < 0 || !data)
        return false;
    TriggerBank bank;
    if (!bank.read(m_copyPrm, m_blk, type, r))
        return false;
    // Bank MSB and LSB over their own sizes, the program over the trigger's.
    const uchar bankMsb = uchar(valueOver(bank.msb, bank.msbSize));
    const uchar bankLsb = uchar(valueOver(bank.lsb, bank.lsbSize));
    // Category and parameter set come from the multi's current bank select, the program from the
    // value just written.
    const int program = int(valueOver(data, size));
    const int category = m_copyPrm.GetCategoryNo(bankMsb, bankLsb);
    const int set = m_copyPrm.GetCopyParamInfoIndex(bankMsb, bankLsb);
    if (category < 0 || set < 0)
        return false;
    QList<PRM_ADDRESS> sources;
    QList<PRM_ADDRESS> destinations;
    // Sources and destinations are paired by index; a failed look-up copies nothing but still ends
    // the reset and returns true.
    if (m_copyPrm.GetPrmCopyAddress(set, r, addressLength, sources, destinations)) {
        for (int i = 0; i < sources.size(); ++i)
            ParamCopy(category, program, sources.at(i), destinations.at(i), fromRemote);
    }
    // Cleared here so one reset affects only the next triggered copy.
    m_voiceReset = false;
    return true;
}

bool CPrmCtrl::ParamCopy(int category, int voice, const PRM_ADDRESS &source, const PRM_ADDRESS &destination,
                         bool fromRemote)
{
    // Without a linked voice map there is nothing to copy from; true is returned in every case, so
    // callers cannot tell copies from skips.
    if (!m_voiceMap)
        return true;
    if (destination.address.size() >= 3) {
        const uchar *a = reinterpret_cast<const uchar *>(destination.address.constData());
        // Queued before any check, with the destination's first three address bytes as the
        // change's fields.
        EditorAddressChanged({a[0], a[1], a[2]});
    }
    QByteArray target = destination.address;
    uchar *current = nullptr;
    uchar length = 0;
    if (!m_blk.GetData(short(destination.midiType), raw(target), current, length))
        return true;
    if (m_voiceReset) {
        // The instrument reset the part's voice parameters: it is told the
        // part's own values again instead of taking the voice's.
        CMidiCtrl ctrl(this, 0);
        ctrl.ParamChange(short(destination.midiType), raw(target), current, length, -1);
        return true;
    }
    QByteArray from = source.address;
    uchar *position = nullptr;
    uchar byteSize = 0;
    short blockSize = 0;
    // A voice without the source parameter gives the part nothing: nothing
    // undefined is copied.
    if (!m_voiceMap->GetVceMem()->GetData(short(category), short(voice), raw(from), position, byteSize, blockSize,
                                          true, int(from.size())))
        return true;
    // Sized to the destination: a shorter source leaves the rest zero and a longer one is cut.
    std::vector<uchar> value(length, 0);
    std::memcpy(value.data(), position, qMin(size_t(length), size_t(byteSize)));
    bool linked = false;
    // Stored with link and MIDI output off and dirty 0, so the part takes the voice's value
    // without sending it.
    SetData(short(destination.midiType), raw(target), value.data(), linked, LINK_OFF, MIDI_OFF, fromRemote, 0);
    return true;
}

bool CPrmCtrl::CheckTriggerAddres2(short type, uchar *address, int addressLength, int size, uchar *data,
                                   bool fromRemote)
{
    const int r = m_copyPrm.CheckTriggerAddres(type, address, addressLength);
    // Returns false when the rule, data or bank table is missing, the bank select cannot be read,
    // or the part's bank already maps to a category.
    if (r < 0 || !data || size <= 0 || m_copyPrm.GetBankNum() == 0)
        return false;
    TriggerBank bank;
    if (!bank.read(m_copyPrm, m_blk, type, r) || bank.msbSize == 0 || bank.lsbSize == 0)
        return false;
    if (m_copyPrm.GetCategoryNo(uchar(valueOver(bank.msb, bank.msbSize)), uchar(valueOver(bank.lsb, bank.lsbSize)))
        >= 0)
        return false;
    const BANK_INFO first = m_copyPrm.GetBankInfo(0);
    // Only the first byte of MSB, LSB and program is written, through the pointers GetData
    // returned, then each is sent in MSB, LSB, program order before the copy rules run for the new
    // voice.
    bank.msb[0] = first.msb;
    bank.lsb[0] = first.lsb;
    data[0] = 0;
    CMidiCtrl ctrl(this, 0);
    ctrl.ParamChange(type, raw(bank.msbAddress), bank.msb, bank.msbSize, -1);
    ctrl.ParamChange(type, raw(bank.lsbAddress), bank.lsb, bank.lsbSize, -1);
    ctrl.ParamChange(type, address, data, short(size), -1);
    CheckTriggerAddres(type, address, addressLength, size, data, false);
    Q_UNUSED(fromRemote);
    return true;
}

bool CPrmCtrl::CopyParamSet()
{
    const short type = short(m_copyPrm.GetRepeatMidiType());
    const int n = CEditorBlk::AdrLenOf(&m_format, type);
    bool any = false;
    // A trigger address missing from the block map stops the loop with false, even after earlier
    // parts were fixed.
    for (int r = 0; r < m_copyPrm.GetRepeatCount(); ++r) {
        QByteArray trigger = m_copyPrm.GetTrigger(r);
        uchar *data = nullptr;
        uchar size = 0;
        if (!m_blk.GetData(type, raw(trigger), data, size))
            return false;
        // The call comes first so every part is checked; the result is true when any part was
        // fixed.
        any = CheckTriggerAddres2(type, raw(trigger), n, size, data, false) || any;
    }
    return any;
}

// ---------------------------------------------------------------- block copies

bool CPrmCtrl::CheckTriggerAddres(short type, uchar *address, PARTS_INFO *part, uchar *data, int n, int,
                                  const QString &folder)
{
    // Block copy rules apply to type 0 writes only; each repeated trigger address is compared over
    // the type's full address length.
    if (type != 0 || m_copyBlk.GetRuleCount() == 0 || !address || !part || !data)
        return false;
    const int length = CEditorBlk::AdrLenOf(&m_format, 0);
    for (int i = 0; i < m_copyBlk.GetRuleCount(); ++i) {
        const COPY_BLKADRINFO entry = m_copyBlk.GetBankAdrsInfo(i, CCopyBlkInfo::Trigger);
        const int repeats = CCopyBlkInfo::RepeatCount(entry);
        for (int k = 0; k < repeats; ++k) {
            const QByteArray a = CCopyBlkInfo::RepeatAddress(entry, k);
            if (a.size() < length || std::memcmp(a.constData(), address, size_t(length)) != 0)
                continue;
            if (!m_voiceReset) {
                CStrArray list;
                // When the rule asks, the parameter list is taken before the copy and compared
                // after, so only changed values are written to the folder.
                if (m_copyBlk.IsParamUpdate(i))
                    CheckParamList(folder, false, n, list);
                CopyBlkData(i, entry, k, valueOver(data, part->size), part->size, folder);
                if (m_copyBlk.IsParamUpdate(i))
                    CheckParamList(folder, true, n, list);
            }
            // The first matching address ends the search; during a voice reset nothing is copied
            // and the flag is only cleared.
            m_voiceReset = false;
            return true;
        }
    }
    return false;
}

void CPrmCtrl::copyBlock(const PRM_ADDRESS &block, const uchar *src, int srcBytes, uchar srcLength, int repeat)
{
    QByteArray a = block.address;
    BLK blk;
    BLKPRM prm;
    // The block parameter's length must equal the source length, so a block of another layout is
    // skipped.
    if (!src || !m_blk.GetBlkPrm(short(block.midiType), raw(a), blk, prm) || prm.length != srcLength
        || prm.rangeIndex >= blk.rangeCount || !blk.curData)
        return;
    // Offset is the parameter's data offset plus repeat strides of its range, e.g. offset 16,
    // stride 32, repeat 2 gives 80; the copy is cut at the block's end.
    const qint64 at = qint64(prm.dataOffset) + qint64(repeat) * blk.ranges[prm.rangeIndex].stride;
    const qint64 count = qMin<qint64>(srcBytes, blk.memSize - at);
    if (at < 0 || count <= 0)
        return;
    std::memcpy(blk.curData + at, src, size_t(count));
}

void CPrmCtrl::CopyBlkData(int bank, const COPY_BLKADRINFO &, int repeat, ulong value, int, const QString &folder)
{
    uchar voiceBytes[3] = {};
    // Rule entries 0 to 2 give, for this repeat, the addresses whose first stored byte becomes the
    // voice's bank MSB, LSB and program.
    for (int k = 0; k < 3; ++k) {
        QByteArray a = CCopyBlkInfo::RepeatAddress(m_copyBlk.GetBankAdrsInfo(bank, k), repeat);
        uchar *v = nullptr;
        uchar size = 0;
        if (a.isEmpty() || !m_blk.GetData(0, raw(a), v, size) || size == 0)
            return;
        voiceBytes[k] = v[0];
    }
    const VOICE_BANK_DATA voice{voiceBytes[0], voiceBytes[1], voiceBytes[2]};
    bool budget = false;
    const int others = m_copyBlk.GetMemorySize(bank, repeat, budget);
    QList<PRM_ADDRESS> blocks;
    for (int t = 0; t < m_copyBlk.GetCopyBlkAdrsNum(bank); ++t) {
        const COPY_BLK_ADRS trigger = m_copyBlk.GetCopyBlkAdrs(bank, t);
        // Every copy entry whose trigger value equals the written value adds its blocks.
        if (ulong(trigger.value) == value)
            blocks += trigger.blocks;
    }
    if (!m_copyBlk.IsEmptyVoice(bank, voice)) {
        BANK_DATA found;
        found.msb = voice.msb;
        found.lsb = voice.lsb;
        found.program = voice.program;
        QString refused;
        // A voice the folder lookup does not give copies nothing; a non-empty reason is logged.
        if (!m_copyBlk.GetBankData(folder, found, &refused)) {
            if (!refused.isEmpty())
                qWarning("Block copy: %s", qPrintable(refused));
            return;
        }
        // The total adds the voice's size and the rule's offset to the size read above; if the
        // rule reports it full, no block changes.
        if (budget) {
            const int total = others + m_copyBlk.GetMemorySize(bank, repeat, found.category, found.voice)
                + m_copyBlk.GetMemoryOffsetSize(bank);
            if (m_copyBlk.IsMemoryFull(bank, total))
                return;
            m_copyBlk.SetMemorySize(bank, repeat, total);
        }
        for (const PRM_ADDRESS &b : std::as_const(blocks)) {
            QByteArray a = b.address;
            uchar *position = nullptr;
            uchar byteSize = 0;
            short blockSize = 0;
            if (!m_vceMem.GetData(short(found.category), short(found.voice), raw(a), position, byteSize, blockSize,
                                  true, int(a.size())))
                continue;
            int room = 0;
            const uchar *image = m_vceMem.GetVoiceMem(short(found.category), short(found.voice), &room);
            // Each block is cut at the end of the voice image.
            copyBlock(b, position, qMin(int(blockSize), int(image + room - position)), byteSize, repeat);
        }
        return;
    }
    // The empty voice: the part's blocks go back to the initial voice, taken
    // from a block map of this map's own definition.
    CEditorBlk temporary;
    // A separate block map of the same definition file, so filling it changes nothing the editor
    // shows.
    temporary.InitSet(nullptr, &m_format);
    if (!temporary.MakeList(m_path))
        return;
    // Filled from category 0's initial voice data.
    CopyToTmpBuff(&temporary, 0);
    for (const PRM_ADDRESS &b : std::as_const(blocks)) {
        QByteArray a = b.address;
        BLK blk;
        BLKPRM prm;
        if (!temporary.GetBlkPrm(short(b.midiType), raw(a), blk, prm) || prm.dataOffset >= blk.memSize)
            continue;
        // The source length is the block's row count, cut at the block's end.
        copyBlock(b, blk.curData + prm.dataOffset, qMin(int(blk.rowCount), blk.memSize - prm.dataOffset), prm.length,
                  repeat);
    }
    if (budget)
        m_copyBlk.SetMemorySize(bank, repeat, others + m_copyBlk.GetMemoryOffsetSize(bank));
}

int CPrmCtrl::GetPresetVoiceCount(int category) const
{
    // The range is checked against this map's categories, but the count comes from the linked
    // voice map's memory when one is set.
    if (category < 0 || category >= m_vceMem.GetVoiceMemCategorySize())
        return 0;
    const CVceMem &memory = m_voiceMap ? m_voiceMap->m_vceMem : m_vceMem;
    return memory.GetVoiceMemCategoryInfo(category).voiceNum;
}

void CPrmCtrl::CopyToTmpBuff(CEditorBlk *blocks, short category)
{
    const uchar *init = m_vceMem.GetInitVoiceData(category);
    if (!blocks || !init)
        return;
    const VCEMEM_INFO info = m_vceMem.GetVoiceMemCategoryAll(category);
    for (const VCEMEM_ADRS &row : info.blocks) {
        QByteArray a = row.address;
        BLK blk;
        BLKPRM prm;
        // Rows are skipped when empty, unknown to the target map, starting past its block or
        // reaching past the initial voice; copies are cut at the block's end.
        if (row.size <= 0 || a.isEmpty() || !blocks->GetBlkPrm(row.midiType, raw(a), blk, prm)
            || prm.dataOffset >= blk.memSize || row.offset + row.size > info.voiceSize)
            continue;
        std::memcpy(blk.curData + prm.dataOffset, init + row.offset, size_t(qMin(row.size, blk.memSize - prm.dataOffset)));
    }
}

void CPrmCtrl::GetParamList(const PARAM_INFO *record, CStrArray &list)
{
    if (!record)
        return;
    for (const PARAM_INFO_ROW &row : record->rows) {
        const int n = CEditorBlk::AdrLenOf(&m_format, row.midiType);
        // Only 1- to 4-byte addresses are listed; address[0] is the start, and address[2] and
        // address[3] bound the repeat count.
        if (n == 0 || n > 4 || row.address[0].size() < n || row.address[2].size() < n || row.address[3].size() < n)
            continue;
        QByteArray low = row.address[2];
        QByteArray high = row.address[3];
        const int repeats = CEditorBlk::GetRepeatCount(raw(low), raw(high), short(n));
        const quint32 start = valueOver(reinterpret_cast<const uchar *>(row.address[0].constData()), n);
        for (int r = 0; r < repeats; ++r) {
            // e.g. start 0x1000, step 2 and three repeats list 0x1000, 0x1002 and 0x1004.
            const quint32 number = start + quint32(r) * quint32(row.step);
            QByteArray a(n, '\0');
            CPrmCtrl::ConvIntToData(n, int(number), raw(a));
            uchar *midi = nullptr;
            uchar size = 0;
            if (!m_blk.GetData(row.midiType, raw(a), midi, size) || size == 0 || size > 4)
                continue;
            uchar data[4] = {};
            if (!MidiToData(row.midiType, raw(a), midi, data))
                continue;
            // Each line is hex address, '=', decimal data value and CRLF, e.g. "1000=64\r\n";
            // unreadable addresses are left out.
            list.SetAt(list.count(), QStringLiteral("%1=%2\r\n").arg(number, 0, 16).arg(valueOver(data, size)).toLower());
        }
    }
}

void CPrmCtrl::CheckParamList(const QString &path, bool after, int n, CStrArray &saved)
{
    const PARAM_INFO *record = m_vceMem.GetWriteParamInfo(n);
    if (!record)
        return;
    if (!after) {
        // Before the copy the list is only recorded into saved.
        GetParamList(record, saved);
        return;
    }
    CStrArray now;
    GetParamList(record, now);
    CStrArray changed;
    // Lines are compared by position, ignoring case, and only those that differ are written to
    // path.
    for (int i = 0; i < now.count(); ++i) {
        if (now.at(i).compare(saved.at(i), Qt::CaseInsensitive) != 0)
            changed.SetAt(changed.count(), now.at(i));
    }
    WriteParamList(path, changed);
}

void CPrmCtrl::CheckWriteParam(const QString &, int n)
{
    CStrArray list;
    GetParamList(m_vceMem.GetWriteParamInfo(n), list);
}
