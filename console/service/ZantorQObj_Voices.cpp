// The session object as the voice data: banks, voices, the edit buffer,
// monitoring and the voice names the pages show.
#include "service/ZantorQObj.h"
#include "service/ZantorQObj_p.h"

#include "model/CPrmCtrl.h"
#include "remote/CRemoteCtrlMng.h"
#include "files/MemMap_LibraryFile.h"
#include "service/CSynthMemory.h"
#include "service/MemoryLock_p.h"
#include "service/NamedAddress.h"
#include "service/NativeParamsHelper.h"
#include "service/VoiceParamGroups.h"
#include "service/ZantorIMemAPI.h"

#include "interfaces/IClientServices.h"
#include "interfaces/IPrefsQuery_KELVA.h"
#include "memapi/CSimpleNotifier_KELVA.h"
#include "utilities/DialogSeam.h"
#include "utilities/Utilities.h"

#include <QApplication>
#include <QClipboard>
#include "interfaces/AddOnIdentifiers.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

using namespace ServiceInternal::Session;

namespace {

// The edit voice's name of each kind (0 normal, 1 drum, 2 plug-in): ten
// character parameters, named by these texts with 1 to 10 appended.
const char *const kEditNameAddress[3] = {
    "00kNormalCommonExtra/kNrmComVoiceName",
    "00kDrumCommonExtra/kDrmComVoiceName",
    "00kPluginCommonExtra/kPlgComVoiceName",
};
// Each edit-voice name is ten characters long. It sets both the suffixes 1 to 10 appended to each
// address text and the number of characters decoded back.
constexpr int kEditNameLength = 10;

// The edit voice's name from its character values: one 8-bit character each,
// ending at the first 0.
template<typename Value>
QString nameFromCharacters(Value value)
{
    // Only the low byte of each value is kept and read as Latin-1. For example, a value of 0x141
    // becomes 'A'. A 0 in the first position gives an empty name.
    QString text;
    for (int i = 0; i < kEditNameLength; ++i) {
        const int c = value(i) & 0xFF;
        if (c == 0)
            break;
        text += QChar::fromLatin1(char(c));
    }
    return text;
}

// Keeps kEditNameAddress indexed within 0 to 2. Type 1 or 2 stays as it is, and any other value,
// such as 5 or -1, falls back to 0, the normal kind.
int editNameKind(int type) { return type == 1 || type == 2 ? type : 0; }

// The parameters of the edit voice's name of a kind, resolved as its
// notifiers resolve them; empty when a character's name does not resolve.
std::vector<IMemAPI::TSingleBaseAddress> editNameParams(const ZantorIMemAPI &service, int type)
{
    // For type 1 and i = 3, the text parsed is "00kDrumCommonExtra/kDrmComVoiceName3". The result
    // is all ten parameters in character order, or none.
    std::vector<IMemAPI::TSingleBaseAddress> params;
    for (int i = 1; i <= kEditNameLength; ++i) {
        const QString text = QString::fromLatin1(kEditNameAddress[editNameKind(type)]) + QString::number(i);
        IMemAPI::TCompleteAddress parsed;
        const KRESULT result = service.MAPI_parse(parsed, &text);
        // Takes the parsed address array, so it is freed on every return of this loop pass. The
        // first address is copied into params before that happens.
        const std::unique_ptr<IMemAPI::TSingleAddress_KELVA[]> owned(parsed.addresses);
        if (result != KResult::Ok || parsed.count < 1 || !NS_NamedAddress::isResolved(parsed.addresses[0]))
            return {};
        params.push_back(parsed.addresses[0]);
    }
    return params;
}

} // namespace

// Records the edit buffer's current category in the memory on every call. Editors are closed only
// when an earlier category was recorded and it differs from the current one.
void ZantorIMemAPIQObject::CloseUnwantedEditorWindows()
{
    ZantorIMemAPI *o = owner();
    CSynthMemory *root = memory();
    IClientServices *cs = o ? o->MAPI_cs() : nullptr;
    if (!root || !cs)
        return;
    int current = -1;
    {
        MemoryLock lock(o);
        CPrmCtrl *voice = root->voiceMap();
        if (!voice)
            return;
        current = voice->GetBulk()->GetEditBuffCategory();
        const int remembered = root->editBufferCategory();
        root->setEditBufferCategory(current);
        // A remembered value of -1 means nothing was recorded yet, so the first call only stores
        // the category.
        if (remembered == -1 || remembered == current)
            return;
    }
    // Each row names an editor module and an inclusive range of sub-editors to probe. The detail
    // dialogs row, for example, checks 35 sub-editors. The closing runs after the memory lock is
    // released.
    const struct
    {
        const QUuid &module;
        int first, last;
    } windows[] = {
        {kNormalElementModule, 1, 4},
        {kDetailDialogsModule, 1, 35},
        {kDrumKeyModule, 1, 1},
        {kLFOModule, 1, 4},
    };
    for (const auto &w : windows) {
        for (int sub = w.first; sub <= w.last; ++sub) {
            QWidget *window = nullptr;
            // Only an editor that is reported open and gives back its window is closed.
            if (cs->CS_isEditorOpened(w.module, sub, &window) == KResult::Ok && window)
                cs->CS_closeEditor(window);
        }
    }
}

// ---------------------------------------------------------------- voice data

CLibraryFile *ZantorIMemAPIQObject::loadImportFile(QString path)
{
    // Format codes 0 to 4 index the rows of kStart below. Any other code is rejected before the
    // memory is touched.
    const int code = CLibraryFile::GetFormatCode(path);
    if (code < 0 || code > 4) {
        information(topLevelWidget(), translated("RX1/RX2 Editor"), translated("Error opening file"));
        return nullptr;
    }
    CSynthMemory *root = memory();
    if (!owner() || !root)
        return nullptr;
    // Held across opening the library and filling its missing voices, so the voice memory's
    // temporary contents below are never seen by another thread.
    MemoryLock lock(owner());
    QString error;
    std::unique_ptr<CLibraryFile> lib(root->GetVoiceImportLibrary(path, &error));
    if (!lib) {
        // Released before the cursor is restored and the message box is shown, so the dialog never
        // runs under the memory lock.
        lock.unlock();
        // The import action shows the wait cursor while it opens the file.
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        information(topLevelWidget(), translated("RX1/RX2 Editor"), withReason(translated("Error opening file"), error));
        return nullptr;
    }
    // Code 3 is returned as it is. Its kStart row equals kEnd, so there would be nothing to fill.
    if (code == 3)
        return lib.release();

    // The voices an older format lacks become the initial voice. The rows
    // follow the file's extension; a column whose end is 0 has no bank.
    static const int kStart[5][7] = {
        {128, 0, 0, 16, 64, 64, 64},    // xjb
        {128, 0, 0, 16, 64, 64, 64},    // xjc
        {128, 128, 0, 32, 64, 64, 0},   // xjd
        {128, 128, 0, 32, 64, 64, 64},  // (the current format: nothing)
        {128, 128, 128, 32, 64, 64, 0}, // xjg
    };
    // The bank counter advances only for columns with a nonzero end, so column 2 is skipped and
    // columns 0, 1 and 3 to 6 become banks 0 to 5. For xjb (code 0), column 3 fills voices 16 to
    // 31 of bank 2, while for xjd (code 2) column 6 fills all 64 voices of bank 5.
    static const int kEnd[7] = {128, 128, 0, 32, 64, 64, 64};
    CPrmCtrl *voiceMap = root->voiceMap();
    int bank = -1;
    for (int column = 0; column < 7; ++column) {
        if (kEnd[column] == 0)
            continue;
        ++bank;
        int size = 0;
        const uchar *init = root->GetInitVoiceData(bank, size);
        if (!init || size <= 0)
            continue;
        for (int v = kStart[code][column]; v < kEnd[column]; ++v) {
            // A voice the bank does not have is not filled.
            if (v >= lib->GetDirectorySize(short(bank)) || v >= voiceMap->GetVoiceMemCategoryInfo(bank).voiceNum)
                break;
            int voiceSize = 0;
            uchar *voice = voiceMap->GetVoiceMem(short(bank), short(v), &voiceSize);
            // The initial voice is copied over the stored one byte for byte, so the two sizes must
            // match.
            if (!voice || voiceSize != size)
                continue;
            // The library takes the voice from the voice memory: the initial
            // voice stands there for the moment the copy takes.
            const QByteArray kept(reinterpret_cast<const char *>(voice), voiceSize);
            std::memcpy(voice, init, size_t(size));
            lib->PutVoice(short(bank), short(v), short(bank), short(v));
            std::memcpy(voice, kept.constData(), size_t(voiceSize));
        }
    }
    return lib.release();
}

// The caller owns the library that loadImportFile released. Clearing the monitor's pointer first
// keeps getMonitorVoice from handing out the deleted library.
void ZantorIMemAPIQObject::closeImportFile(CLibraryFile *lib)
{
    if (!lib)
        return;
    if (m_monitorImport == lib)
        m_monitorImport = nullptr;
    delete lib;
}

// Checks that the source voice lies within the library's directory and that the destination slot
// exists. The copy itself runs with the voice map attached to the library.
bool ZantorIMemAPIQObject::copyToMainVoices(CLibraryFile *lib, short srcBank, short srcVoice, short dstBank, short dstVoice,
                                            bool notify)
{
    CSynthMemory *root = memory();
    if (!root || !lib)
        return false;
    CLibraryFile *library = lib;
    bool copied = false;
    {
        MemoryLock lock(owner());
        CPrmCtrl *voiceMap = root->voiceMap();
        if (!voiceMap || srcBank < 0 || srcVoice < 0 || srcVoice >= library->GetDirectorySize(srcBank)
            || !voiceMap->GetVoiceMem(dstBank, dstVoice, nullptr))
            return false;
        CPrmCtrl *previous = library->AttachPrmCtrl(voiceMap);
        copied = library->CopyVoiceDataToLibrary(srcBank, srcVoice, dstBank, dstVoice, false);
        // Puts back whatever the library was attached to before, while still under the lock.
        library->AttachPrmCtrl(previous);
    }
    // NotifyAll runs only after the lock is released. copyToClipboard passes notify false, so its
    // per-voice copies stay silent.
    if (copied && notify)
        NotifyAll();
    return copied;
}

// The library argument is not used. The name comes from the session's own bank, and only an
// editable bank gives one.
QString ZantorIMemAPIQObject::importBankName(CLibraryFile *, short bank)
{
    return isBankEditable(bank) ? bankName(bank) : QString();
}

int ZantorIMemAPIQObject::importBankType(CLibraryFile *, short bank)
{
    // Returns -1 for a bank that is not editable, the same value bankType gives with no memory or
    // a negative bank.
    return isBankEditable(bank) ? bankType(bank) : -1;
}

QString ZantorIMemAPIQObject::importVoiceName(CLibraryFile *lib, short bank, short voice)
{
    if (!lib || !memory())
        return QString();
    CLibraryFile *library = lib;
    MemoryLock lock(owner());
    // Only the voice is checked, against the library's directory. A negative or too-large voice
    // gives an empty name.
    if (voice < 0 || voice >= library->GetDirectorySize(bank))
        return QString();
    const QString name = library->GetDirectryName(bank, voice);
    return name.isEmpty() ? QString() : name;
}

QString ZantorIMemAPIQObject::bankName(short bank)
{
    CSynthMemory *root = memory();
    if (!root || bank < 0)
        return QString();
    MemoryLock lock(owner());
    QString name;
    root->GetBankName(bank, name);
    return name.isEmpty() ? QString() : name;
}

int ZantorIMemAPIQObject::bankType(short bank)
{
    CSynthMemory *root = memory();
    if (!root || bank < 0)
        return -1;
    MemoryLock lock(owner());
    return root->GetBankType(bank);
}

QString ZantorIMemAPIQObject::shortBankName(int msb, int lsb)
{
    CSynthMemory *root = memory();
    if (!root)
        return QString();
    MemoryLock lock(owner());
    QString name;
    // A failed lookup and an empty name both come back as an empty string.
    if (!root->GetShortBankName(msb, lsb, name) || name.isEmpty())
        return QString();
    return name;
}

int ZantorIMemAPIQObject::bankTableID(int part)
{
    CSynthMemory *root = memory();
    if (!root)
        return 0;
    MemoryLock lock(owner());
    int id = 0;
    // Gives 0 both when there is no memory and when the lookup fails.
    return root->GetBankTableID(part, id) ? id : 0;
}

bool ZantorIMemAPIQObject::isBankEditable(short bank)
{
    CSynthMemory *root = memory();
    if (!root)
        return false;
    MemoryLock lock(owner());
    return root->IsBankEditable(bank);
}

QString ZantorIMemAPIQObject::nthDisplayBank(short n, short &tableId, short &msb, short &lsb)
{
    // The outputs are zeroed first, so any early return leaves them at 0.
    tableId = msb = lsb = 0;
    CSynthMemory *root = memory();
    if (!root)
        return QString();
    QString name;
    int kind = 0, m = 0, l = 0, id = 0;
    {
        MemoryLock lock(owner());
        if (!root->GetDisplayBankInfo(n, name, kind, m, l, id))
            return QString();
    }
    msb = short(m);
    lsb = short(l);
    tableId = short(id);
    // For kind 1 the id is a bank number. Its name is then looked up through bankName, which takes
    // the lock itself, after this lock has ended.
    return kind == 1 ? bankName(short(id)) : name;
}

QString ZantorIMemAPIQObject::voiceName(short bank, short voice)
{
    CSynthMemory *root = memory();
    if (!root)
        return QString();
    MemoryLock lock(owner());
    QString name;
    return root->GetVoiceNameInBank(bank, voice, name) ? name : QString();
}

QString ZantorIMemAPIQObject::voiceNameCategory(short bank, short voice, QString &category)
{
    category = QString();
    CSynthMemory *root = memory();
    if (!root)
        return QString();
    MemoryLock lock(owner());
    QString name;
    // On failure the name and the category both come back empty.
    if (!root->GetVoiceNameInBank(bank, voice, name, category)) {
        category = QString();
        return QString();
    }
    return name;
}

void ZantorIMemAPIQObject::setVoiceName(short bank, short voice, const QString &name)
{
    CSynthMemory *root = memory();
    if (!root)
        return;
    MemoryLock lock(owner());
    root->SetVoiceName(bank, voice, name);
}

bool ZantorIMemAPIQObject::initVoice(short bank, short voice)
{
    CSynthMemory *root = memory();
    if (!root)
        return false;
    MemoryLock lock(owner());
    return root->InitVoice(bank, voice);
}

bool ZantorIMemAPIQObject::loadToEditBuffer(short bank, short voice, bool monitor)
{
    ZantorIMemAPI *o = owner();
    CSynthMemory *root = memory();
    if (!o || !root || !o->MAPI_cs())
        return false;
    // Guards the steps below against this object being destroyed while receivers run or editors
    // open. Each step checks it before touching members.
    QPointer<ZantorIMemAPIQObject> self(this);
    bool copied = false;
    {
        MemoryLock lock(o);
        copied = root->CopyVoiceToEditBuffer(bank, voice);
    }
    if (!copied || !self)
        return false;
    // The edit voice is called as the loaded voice is: its name parameters
    // take the stored name, and the instrument is told it.
    int type = 0;
    QString typeName;
    getEditVoiceType(type, typeName);
    // Written one character per parameter. "Piano" becomes P, i, a, n, o and five zeros, and a
    // name longer than ten characters is cut at ten.
    if (const auto params = editNameParams(*o, type); !params.empty()) {
        MemoryLock lock(o);
        CPrmCtrl *voiceMap = root->voiceMap();
        const QByteArray name = voiceMap ? voiceMap->GetVoiceName(bank, voice).toLatin1() : QByteArray();
        for (int i = 0; i < int(params.size()); ++i) {
            const IMemAPI::TSingleBaseAddress &p = params[size_t(i)];
            root->SetIndParamAndDirty(p.element, p.channel, p.param, i < name.size() ? uchar(name.at(i)) : 0, 0);
        }
    }
    if (monitor) {
        // Forced, so the monitor is reset to bank -1 even when that is already the selection.
        setMonitorVoice(-1, 0, nullptr, true);
        QWidget *window = nullptr;
        o->MAPI_cs()->CS_openEditor(kVoiceLibraryModule, kVoiceLibraryEditor, &window, nullptr, true);
    }
    if (!self)
        return false;
    // The freshly loaded voice leaves the edit buffer, and so the document, clean.
    dirty(false);
    {
        MemoryLock lock(o);
        root->setCompareMode(false);
    }
    // Called outside any lock held here, since it takes the memory lock itself.
    CloseUnwantedEditorWindows();
    {
        MemoryLock lock(o);
        if (CPrmCtrl *voiceMap = root->voiceMap())
            voiceMap->ResetLink();
    }
    // A partial flush, which emits editBufferLoaded(-1, -1) before the loaded slot is announced.
    flush(false);
    emit editBufferLoaded(bank, voice);
    emit enterCompareMode(false);
    NotifyAll();
    return true;
}

bool ZantorIMemAPIQObject::storeEditBuffer(short bank, short voice)
{
    return storeEditBufferNamed(bank, voice, nullptr, 0);
}

bool ZantorIMemAPIQObject::storeEditBufferAs(short bank, short voice, const QString &name, int type)
{
    return storeEditBufferNamed(bank, voice, &name, type);
}

// The order is: copy the edit buffer into the slot, optionally rename the edit voice, then copy
// the edit voice's name into the slot. A failed copy stops at once, leaving names and flags
// untouched.
bool ZantorIMemAPIQObject::storeEditBufferNamed(short bank, short voice, const QString *name, int nameType)
{
    ZantorIMemAPI *o = owner();
    CSynthMemory *root = memory();
    if (!o || !root)
        return false;
    {
        MemoryLock lock(o);
        if (!root->CopyEditBufferToVoice(bank, voice))
            return false;
    }
    // The name is not in the edit buffer the copy took. Only a store that
    // was taken renames the edit voice, which tells the instrument and marks
    // the document; its receivers run with no lock of ours held.
    if (name)
        setEditVoiceName(*name, nameType);
    int type = 0;
    QString typeName;
    getEditVoiceType(type, typeName);
    // The parameters are resolved with no lock held. When they do not resolve, the slot keeps
    // whatever name the copy gave it.
    const auto params = editNameParams(*o, type);
    {
        MemoryLock lock(o);
        // The name given to the edit voice lives in its name parameters,
        // not in the edit buffer: the slot takes it from there.
        if (!params.empty()) {
            // Decoded up to the first zero character, so trailing padding does not become part of
            // the slot's name.
            const QString name = nameFromCharacters([&](int i) {
                const IMemAPI::TSingleBaseAddress &p = params[size_t(i)];
                return root->GetIndParam(p.element, p.channel, p.param);
            });
            root->SetVoiceName(bank, voice, name);
        }
    }
    NotifyAll();
    // Stored: the edit buffer has no changes of its own any more.
    m_editBufferDirty = false;
    // The stored slot has changed the voice library, which is tracked apart from the edit buffer.
    m_voiceLibraryDirty = true;
    emit voiceStored(bank, voice);
    return true;
}

void ZantorIMemAPIQObject::setCompareMode(bool on)
{
    ZantorIMemAPI *o = owner();
    CSynthMemory *root = memory();
    IClientServices *cs = o ? o->MAPI_cs() : nullptr;
    if (!root || !cs)
        return;
    // A bank or voice of -1 means the edit buffer has no stored source. In that case the edit
    // buffer is neither cached nor restored below.
    short id = 0, bank = -1, voice = -1;
    bool already = false;
    {
        MemoryLock lock(o);
        already = root->compareMode() == on;
        if (!already) {
            // While this is set, setEditVoiceName ignores writes, so name changes during the
            // switch are not written back. It is cleared once the switch is done.
            m_switchingCompare = true;
            root->setCompareMode(on);
            if (CPrmCtrl *voiceMap = root->voiceMap())
                voiceMap->GetEditBufferInfo(id, bank, voice);
        }
    }
    // Its receivers run with no lock of ours held.
    if (already) {
        // Already in that mode: the receivers are told again, and nothing is switched or opened.
        emit enterCompareMode(on);
        return;
    }
    QWidget *window = nullptr;
    if (on) {
        cs->CS_openEditor(kDialogsModule, kAuditionStoredEditor, &window, nullptr, true);
        if (bank != -1 && voice != -1) {
            MemoryLock lock(o);
            // The voice memory keeps the edit (with the boards' blocks) until
            // compare mode is left.
            CPrmCtrl *voiceMap = root->voiceMap();
            if (voiceMap) {
                // Entering compare mode caches the edit, then copies the stored voice into the
                // edit buffer so it can be heard.
                voiceMap->GetVceMem()->cacheEditBuffer(nullptr, true);
                if (root->CopyVoiceToEditBuffer(bank, voice))
                    voiceMap->ResetLink();
            }
        }
    } else {
        if (bank != -1 && voice != -1) {
            MemoryLock lock(o);
            if (CPrmCtrl *voiceMap = root->voiceMap())
                voiceMap->GetVceMem()->restoreEditBuffer(nullptr, true);
        }
        cs->CS_openEditor(kDialogsModule, kAuditionEditBufferEditor, &window, nullptr, true);
        MemoryLock lock(o);
        if (CPrmCtrl *voiceMap = root->voiceMap())
            voiceMap->ResetLink();
    }
    m_switchingCompare = false;
    NotifyAll();
    // Sends -2, -2, the same values flush(true) sends.
    emit editBufferLoaded(-2, -2);
    emit enterCompareMode(on);
}

bool ZantorIMemAPIQObject::compareMode()
{
    CSynthMemory *root = memory();
    if (!root)
        return false;
    MemoryLock lock(owner());
    return root->compareMode();
}

bool ZantorIMemAPIQObject::moveVoices(short bank, short first, short last, short to)
{
    CSynthMemory *root = memory();
    if (!root)
        return false;
    {
        MemoryLock lock(owner());
        // NotifyAll follows only a move that succeeded, and only after the lock is released.
        if (!root->MoveVoicesInBank(bank, first, last, to))
            return false;
    }
    NotifyAll();
    return true;
}

void ZantorIMemAPIQObject::getEditBufferVoice(short &bank, short &voice, bool &noSource)
{
    CSynthMemory *root = memory();
    // With no voice map the answer is bank and voice -1 and no source. noSource is true whenever
    // GetEditBufferInfo returns nonzero.
    CPrmCtrl *voiceMap = root ? root->voiceMap() : nullptr;
    if (!voiceMap) {
        bank = voice = -1;
        noSource = true;
        return;
    }
    MemoryLock lock(owner());
    short id = 0;
    noSource = voiceMap->GetEditBufferInfo(id, bank, voice) != 0;
}

void ZantorIMemAPIQObject::setMonitorMode(bool on) { m_monitorMode = on; }
bool ZantorIMemAPIQObject::monitorMode() { return m_monitorMode; }

void ZantorIMemAPIQObject::setCurrDrumKeyChannel(int channel)
{
    m_drumKeyChannel = channel;
    emit signalDrumKeyNoteChange(channel);
}

int ZantorIMemAPIQObject::getCurrDrumKeyChannel() { return m_drumKeyChannel; }
bool ZantorIMemAPIQObject::isEditBufferDirty() { return m_editBufferDirty.load(); }
void ZantorIMemAPIQObject::setEditBufferDirty(bool d) { dirty(d); }
bool ZantorIMemAPIQObject::isVoiceLibraryDirty() { return m_voiceLibraryDirty; }
void ZantorIMemAPIQObject::setVoiceLibraryDirty(bool d) { m_voiceLibraryDirty = d; }
// The document's dirty state is the edit buffer's. Setting it goes through dirty(), while the
// voice library's flag is kept separately.
bool ZantorIMemAPIQObject::isDocDirty() { return isEditBufferDirty(); }
void ZantorIMemAPIQObject::setDocDirty(bool d) { setEditBufferDirty(d); }

ZantorIMemAPIQObject::NameNotifiers *ZantorIMemAPIQObject::nameNotifiers(int type) const
{
    // Type 1 is drum and 2 is plug-in; any other type is normal. The result is null until
    // ObserveEditVoiceName has created the arrays.
    return (type == 1 ? m_drumNameNotifiers : type == 2 ? m_pluginNameNotifiers : m_normalNameNotifiers).get();
}

QString ZantorIMemAPIQObject::nameFromNotifiers(const NameNotifiers &notifiers) const
{
    return nameFromCharacters([&notifiers](int i) { return notifiers[size_t(i)]->getValue(); });
}

void ZantorIMemAPIQObject::voiceNameChangedImpl(const NameNotifiers *notifiers, int type)
{
    if (!notifiers)
        return;
    // A single missing notifier means no signal at all, rather than a name with a gap in it.
    for (CSimpleNotifier_KELVA *notifier : *notifiers)
        if (!notifier)
            return;
    emit editVoiceNameChanged(nameFromNotifiers(*notifiers), type);
}

// The changed value is not used. The whole name is read again from all ten notifiers.
void ZantorIMemAPIQObject::voiceNameChangedNormal(int) { voiceNameChangedImpl(m_normalNameNotifiers.get(), 0); }
void ZantorIMemAPIQObject::voiceNameChangedDrum(int) { voiceNameChangedImpl(m_drumNameNotifiers.get(), 1); }
void ZantorIMemAPIQObject::voiceNameChangedPlugin(int) { voiceNameChangedImpl(m_pluginNameNotifiers.get(), 2); }

void ZantorIMemAPIQObject::ObserveEditVoiceName()
{
    ZantorIMemAPI *o = owner();
    // Returns only when all three arrays exist. Otherwise all three are created afresh, replacing
    // any that already existed.
    if (!o || (m_normalNameNotifiers && m_drumNameNotifiers && m_pluginNameNotifiers))
        return;
    const struct
    {
        std::unique_ptr<NameNotifiers> &array;
        const char *address;
        // Each slot text starts with "1", the form Qt's SLOT() macro produces.
        const char *slot;
    } kinds[] = {
        {m_normalNameNotifiers, kEditNameAddress[0], "1voiceNameChangedNormal(int)"},
        {m_drumNameNotifiers, kEditNameAddress[1], "1voiceNameChangedDrum(int)"},
        {m_pluginNameNotifiers, kEditNameAddress[2], "1voiceNameChangedPlugin(int)"},
    };
    for (const auto &k : kinds)
        k.array = std::make_unique<NameNotifiers>();
    for (int i = 1; i <= kEditNameLength; ++i) {
        for (const auto &k : kinds) {
            // A fresh notifier with this object as parent is made for every character of every
            // kind, 30 in all. The one Create returns is stored.
            auto *notifier = new CSimpleNotifier_KELVA(this);
            (*k.array)[size_t(i - 1)] = CSimpleNotifier_KELVA::Create(
                *o, this, QString::fromLatin1(k.address) + QString::number(i), 0, k.slot, notifier);
        }
    }
}

void ZantorIMemAPIQObject::getEditVoiceType(int &type, QString &typeName)
{
    short bank = -1, voice = -1;
    bool noSource = true;
    getEditBufferVoice(bank, voice, noSource);
    // The kind is chosen from the text of the bank's name. A name containing neither "Norm" nor
    // "Drum", including the empty name of bank -1 when the edit buffer has no source, counts as
    // plug-in (type 2).
    const QString name = bankName(bank);
    if (name.contains(QLatin1String("Norm"))) {
        type = 0;
        typeName = QStringLiteral("Normal");
    } else if (name.contains(QLatin1String("Drum"))) {
        type = 1;
        typeName = QStringLiteral("Drum");
    } else {
        type = 2;
        typeName = QStringLiteral("Plugin");
    }
}

QString ZantorIMemAPIQObject::getEditVoiceName()
{
    // Empty until all three notifier arrays exist, so nameNotifiers below is never null here.
    if (!m_normalNameNotifiers || !m_drumNameNotifiers || !m_pluginNameNotifiers)
        return QString();
    int type = 0;
    QString typeName;
    getEditVoiceType(type, typeName);
    return nameFromNotifiers(*nameNotifiers(type));
}

void ZantorIMemAPIQObject::setEditVoiceName(const QString &name, int type)
{
    if (m_switchingCompare)
        return;
    NameNotifiers *array = nameNotifiers(type);
    if (!array)
        return;
    // Latin-1 bytes are written one per notifier and padded with 0. Characters beyond the array's
    // ten are dropped.
    const QByteArray bytes = name.toLatin1();
    for (int i = 0; i < int(array->size()); ++i)
        (*array)[size_t(i)]->setValue(i < bytes.size() ? uchar(bytes.at(i)) : 0);
}

bool ZantorIMemAPIQObject::getVoiceData(short bank, short first, short last, QByteArray &out)
{
    CSynthMemory *root = memory();
    if (!root)
        return false;
    MemoryLock lock(owner());
    // The same record format as the clipboard copy, without involving the clipboard.
    return root->GetDataForClipboard(bank, first, last, out);
}

bool ZantorIMemAPIQObject::setVoiceData(short bank, short voice, const QByteArray &data)
{
    CSynthMemory *root = memory();
    if (!root)
        return false;
    MemoryLock lock(owner());
    return root->SetDataFromClipboard(bank, voice, data);
}

void ZantorIMemAPIQObject::selectPluginBoard(int board, bool flag)
{
    CSynthMemory *root = memory();
    if (!root)
        return;
    MemoryLock lock(owner());
    if (CPrmCtrl *voiceMap = root->voiceMap())
        voiceMap->SelectPlugInBoard(board, flag);
}

void ZantorIMemAPIQObject::initPluginBoardData()
{
    CSynthMemory *root = memory();
    if (!root)
        return;
    MemoryLock lock(owner());
    if (CPrmCtrl *voiceMap = root->voiceMap()) {
        voiceMap->InitPlugInBoardData();
        // The board selection is applied again after the init, with the current board and its
        // current check state.
        voiceMap->SelectPlugInBoard(voiceMap->GetSelectedPlugInBoardNo(), voiceMap->GetBoardCheck());
    }
}

void ZantorIMemAPIQObject::setPluginBoardCheck(bool on)
{
    CSynthMemory *root = memory();
    if (!root)
        return;
    MemoryLock lock(owner());
    if (CPrmCtrl *voiceMap = root->voiceMap())
        voiceMap->SelectPlugInBoard(voiceMap->GetSelectedPlugInBoardNo(), on);
}

void ZantorIMemAPIQObject::NP_editorClosing(const QString &board)
{
    // Each native-parameter call is forwarded only when the helper exists. Otherwise queries
    // answer false or null.
    if (m_nativeParams)
        m_nativeParams->editorClosing(board);
}

void ZantorIMemAPIQObject::NP_setCurrentNativeParamsEditor(const QString &board, QWidget *editor)
{
    if (m_nativeParams)
        m_nativeParams->setCurrentNativeParamsEditor(board, editor);
}

bool ZantorIMemAPIQObject::NP_anyPluginNativeParamsDialogsOpen()
{
    return m_nativeParams && m_nativeParams->anyPluginNativeParamsDialogsOpen();
}

QWidget *ZantorIMemAPIQObject::NP_closeAllButOneNativeParamsDialog(const QString &board, bool all,
                                                                   IClientServices *services)
{
    return m_nativeParams ? m_nativeParams->closeAllButOneNativeParamsDialog(board, all, services) : nullptr;
}

bool ZantorIMemAPIQObject::setMonitorVoice(int bank, int voice, CLibraryFile *lib, bool force)
{
    // Repeating the current selection, such as (3, 5, nullptr) twice, changes nothing and returns
    // false unless forced.
    if (!force && bank == m_monitorBank && voice == m_monitorVoice && lib == m_monitorImport)
        return false;
    m_monitorBank = bank;
    m_monitorVoice = voice;
    m_monitorImport = lib;
    // A bank of -2 is recorded but reported as false.
    return bank != -2;
}

void ZantorIMemAPIQObject::getMonitorVoice(int &bank, int &voice, CLibraryFile *&lib)
{
    bank = m_monitorBank;
    voice = m_monitorVoice;
    lib = m_monitorImport;
}

void ZantorIMemAPIQObject::flush(bool full)
{
    CSynthMemory *root = memory();
    if (root) {
        MemoryLock lock(owner());
        if (CPrmCtrl *voiceMap = root->voiceMap()) {
            // Relinks the parameter at the three-byte address {hi, mid, 0} in element 0. It is
            // skipped when the parameter has no info or no data.
            auto relink = [voiceMap](uchar hi, uchar mid) {
                uchar address[3] = {hi, mid, 0};
                PRMINFO info;
                if (!voiceMap->GetPrmInfo(0, address, info))
                    return;
                uchar *data = nullptr;
                uchar size = 0;
                if (voiceMap->GetData(0, address, data, size) && data)
                    voiceMap->ResetLink(0, address, data, size, info.linkIndex);
            };
            for (int i = 0; i < 4; ++i)
                relink(0x44, uchar(i));
            // The second relinked address uses the current drum key channel as its middle byte.
            relink(0x4A, uchar(getCurrDrumKeyChannel()));
        }
    }
    // A full flush sends -2, -2; a partial one sends -1, -1.
    emit editBufferLoaded(full ? -2 : -1, full ? -2 : -1);
    NotifyAll();
}

void ZantorIMemAPIQObject::suppressMIDI(bool on)
{
    CSynthMemory *root = memory();
    CPrmCtrl *voiceMap = root ? root->voiceMap() : nullptr;
    if (!voiceMap)
        return;
    // An unbalanced release must not leave the count below zero, where the
    // next suppression would not silence the output.
    if (on)
        ++m_suppressCount;
    else if (m_suppressCount > 0)
        --m_suppressCount;
    MemoryLock lock(owner());
    voiceMap->SuppressMIDI(m_suppressCount >= 1);
}

QString ZantorIMemAPIQObject::voiceNameAndCategory(short msb, short lsb, short voice, QString &category)
{
    CSynthMemory *root = memory();
    if (!root)
        return QString();
    QString name;
    int kind = 0, m = 0, l = 0, id = 0;
    bool found = false;
    {
        MemoryLock lock(owner());
        // Display banks are scanned from n = 0 until GetDisplayBankInfo fails. The first bank
        // whose MSB and LSB both match is used.
        for (int n = 0; root->GetDisplayBankInfo(n, name, kind, m, l, id); ++n) {
            if (m == msb && l == lsb) {
                found = true;
                break;
            }
        }
    }
    if (!found)
        return QString();
    if (kind == 1)
        return voiceNameCategory(short(id), voice, category);
    category = QString();
    MemoryLock lock(owner());
    CPrmCtrl *voiceMap = root->voiceMap();
    // Other kinds look the voice up in the string table by id. Their category is empty.
    return voiceMap ? voiceMap->GetStrTblKeyData(uint(id), uint(voice)) : QString();
}

void ZantorIMemAPIQObject::monitorVoice(short bank, short voice)
{
    CSynthMemory *root = memory();
    if (!root)
        return;
    {
        MemoryLock lock(owner());
        // Counts as this object's own transfer, so the end it is told later is emitted. The
        // timer-driven steps start only after the lock is released.
        beginOwnTransfer();
        root->BulkDumpVoice(bank, voice, this);
    }
    startTransmit(0);
}

void ZantorIMemAPIQObject::monitorImportVoice(CLibraryFile *lib, short bank, short voice)
{
    CSynthMemory *root = memory();
    if (!lib || !root)
        return;
    CLibraryFile *library = lib;
    {
        MemoryLock lock(owner());
        CPrmCtrl *voiceMap = root->voiceMap();
        int size = 0;
        uchar *stored = voiceMap ? voiceMap->GetVoiceMem(bank, voice, &size) : nullptr;
        // Checks both that the stored slot exists and that the voice lies within the library's
        // directory.
        if (!stored || size <= 0 || voice < 0 || voice >= library->GetDirectorySize(bank))
            return;
        // The send takes its messages from the voice memory when it starts:
        // the import voice stands in the voice's place for that moment and
        // the stored voice is back before anything else can look.
        const QByteArray kept(reinterpret_cast<const char *>(stored), size);
        CPrmCtrl *previous = library->AttachPrmCtrl(voiceMap);
        const bool staged = library->CopyVoiceDataToLibrary(bank, voice, bank, voice, false);
        library->AttachPrmCtrl(previous);
        if (staged) {
            beginOwnTransfer();
            root->BulkDumpVoice(bank, voice, this);
        }
        // The stored voice is restored whether or not the staging succeeded, and always before the
        // lock is released.
        std::memcpy(stored, kept.constData(), size_t(size));
        if (!staged)
            return;
    }
    startTransmit(0);
}

// The second argument is unused. The bank given is passed on to the edit buffer dump.
void ZantorIMemAPIQObject::monitorEditBuffVoice(short bank, short)
{
    CSynthMemory *root = memory();
    CPrmCtrl *voiceMap = root ? root->voiceMap() : nullptr;
    if (!voiceMap)
        return;
    {
        MemoryLock lock(owner());
        short id = 0, category = -1, voice = -1;
        if (voiceMap->GetEditBufferInfo(id, category, voice) != 0)
            return; // no stored voice is the edit buffer's source
        beginOwnTransfer();
        root->BulkDumpEditBuffer(this, bank);
    }
    startTransmit(0);
}
