// The session object's voice clipboard.
#include "service/ZantorQObj.h"
#include "service/ZantorQObj_p.h"

#include "model/CPrmCtrl.h"
#include "remote/CRemoteCtrlMng.h"
#include "files/MemMap_LibraryFile.h"
#include "service/CSynthMemory.h"
#include "service/MemoryLock_p.h"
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

using namespace ServiceInternal::Session;

// ---------------------------------------------------------------- voice clipboard

namespace {

const char kVoiceMimeType[] = "application/x-quorvel-zantor-editor-2";

QClipboard *clipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// The voice record on the clipboard; empty when it holds none.
QByteArray clipboardRecord()
{
    QClipboard *board = clipboard();
    const QMimeData *data = board ? board->mimeData(QClipboard::Clipboard) : nullptr;
    return data ? data->data(QString::fromLatin1(kVoiceMimeType)) : QByteArray();
}

// Hands a voice record to the clipboard. Called with no lock held: the
// clipboard tells its listeners at once.
void putOnClipboard(QClipboard *board, const QByteArray &record)
{
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kVoiceMimeType), record);
    board->setMimeData(data, QClipboard::Clipboard);
}

} // namespace

bool ZantorIMemAPIQObject::copyToClipboardImpl(short bank, short first, short last)
{
    CSynthMemory *root = memory();
    QClipboard *board = clipboard();
    if (!board || !root || first < 0 || last < 0)
        return false;
    QByteArray record;
    {
        MemoryLock lock(owner());
        if (!root->GetDataForClipboard(bank, first, last, record))
            return false;
    }
    putOnClipboard(board, record);
    return true;
}

bool ZantorIMemAPIQObject::copyToClipboard(short bank, short first, short last, CLibraryFile *lib)
{
    CSynthMemory *root = memory();
    if (!root || first < 0 || last < 0)
        return false;
    {
        MemoryLock lock(owner());
        if (!root->voiceMap())
            return false;
    }
    // The caller learns whether the voices are on the clipboard.
    if (!lib)
        return copyToClipboardImpl(bank, first, last);

    // Voices of an import library go through the voice memory: each is put
    // in its place for the copy, and the voice memory is given back after.
    // All of it under one hold of the memory lock, so that no receive or
    // remote edit of the bank comes between and is undone by the giving back.
    QClipboard *board = clipboard();
    if (!board)
        return false;
    QByteArray record;
    bool copied = false;
    {
        MemoryLock lock(owner());
        CPrmCtrl *voiceMap = root->voiceMap();
        std::vector<QByteArray> saved;
        for (int v = first; v <= last; ++v) {
            int size = 0;
            const uchar *bytes = voiceMap->GetVoiceMem(bank, short(v), &size);
            saved.push_back(bytes && size > 0 ? QByteArray(reinterpret_cast<const char *>(bytes), size)
                                              : QByteArray());
        }
        for (int v = first; v <= last; ++v)
            copyToMainVoices(lib, bank, short(v), bank, short(v), false);
        copied = root->GetDataForClipboard(bank, first, last, record);
        for (int v = first; v <= last; ++v) {
            const QByteArray &bytes = saved[size_t(v - first)];
            if (!bytes.isEmpty())
                voiceMap->CopyVoiceMem(bank, reinterpret_cast<const uchar *>(bytes.constData()), bank, short(v));
        }
    }
    if (copied)
        putOnClipboard(board, record);
    return copied;
}

bool ZantorIMemAPIQObject::pasteFromClipboard(short bank, short voice)
{
    CSynthMemory *root = memory();
    if (!clipboard() || !root || !isBankEditable(bank))
        return false;
    const QByteArray record = clipboardRecord();
    if (record.isEmpty())
        return false;
    MemoryLock lock(owner());
    return root->SetDataFromClipboard(bank, voice, record);
}

bool ZantorIMemAPIQObject::canPasteFromClipboard(short bank, short)
{
    CSynthMemory *root = memory();
    if (!clipboard() || !root || !isBankEditable(bank))
        return false;
    const QByteArray record = clipboardRecord();
    if (record.size() <= 1)
        return false;
    // The record's source bank is kept as a signed byte.
    return bankType(short(static_cast<signed char>(record.at(1)))) == bankType(bank);
}
