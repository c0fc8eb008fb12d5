// Feeds the voice clipboard's data, as another program (or another copy of
// the editor) may leave it on the clipboard, to the paste of the service's
// session object and to the voice map's clipboard reader beneath it.
//
// Byte 0: the bank pasted into (modulo 8, so that banks that take no paste
// come too), byte 1: the voice (signed), byte 2: bit 0 set takes the rest as
// the record itself; clear, the rest patches (FuzzFiles.h) a record the
// memory copies of bank byte 3 modulo 8, voices byte 4 to byte 4 + byte 5
// modulo 4, so that records of the right length and shape come often. No
// record may make the paste read past it or write outside a voice.
#include "FuzzApp.h"
#include "FuzzData.h"
#include "FuzzFiles.h"
#include "FuzzPort.h"
#include "FuzzService.h"
#include "service/ZantorQObj.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <cstdint>

namespace {

struct Shared
{
    QTemporaryDir dir;
    Fuzz::Port instrument;
    IMemAPI *api = nullptr;
    CSynthMemory *root = nullptr;
    ZantorIMemAPIQObject *session = nullptr;
};

Shared &shared()
{
    static Shared s;
    static bool tried = false;
    if (!tried && s.dir.isValid()) {
        tried = true;
        // The clipboard needs a GUI application; no display is needed.
        Fuzz::ensureGuiApplication<QGuiApplication>("fuzz_clipboard");
        if (Fuzz::useReferenceData(s.dir.path())) {
            const Fuzz::Service service = Fuzz::openService(s.dir.path(), {&s.instrument});
            s.api = service.api;
            s.root = service.root;
            s.session = s.api ? qobject_cast<ZantorIMemAPIQObject *>(s.api->MAPI_qself()) : nullptr;
        }
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Shared &s = shared();
    if (!s.session || !s.root || size < 3)
        return 0;
    const short bank = short(data[0] % 8);
    const short voice = short(int8_t(data[1]));
    QByteArray record;
    if (data[2] & 1) {
        record = QByteArray(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));
    } else if (size >= 6) {
        const int first = data[4];
        QByteArray copied;
        {
            s.api->MAPI_lock(true);
            s.root->GetDataForClipboard(data[3] % 8, first, first + data[5] % 4, copied);
            s.api->MAPI_lock(false);
        }
        record = Fuzz::patched(copied, data + 5, size - 5);
    }
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("application/x-quorvel-zantor-editor-2"), record);
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    s.session->canPasteFromClipboard(bank, voice);
    s.session->pasteFromClipboard(bank, voice);
    return 0;
}
