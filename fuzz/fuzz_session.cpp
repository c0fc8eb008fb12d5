// Feeds the saved session, the editor state the host keeps in its project,
// to the service in both layouts it reads (MAPI_loadIStream) and as the
// block stream inside the newer one (MAPI_loadViaStream): the preferences
// map (the editor's own preferences reader), the libraries, and the block
// of window records (the user-interface server's reader). Byte 0 modulo 4
// picks: the newer layout the service saved at start, patched by the rest
// (FuzzFiles.h: offset and bytes, so a short input reaches any region); the
// older layout made at start, patched likewise; raw bytes to
// MAPI_loadIStream; raw bytes to MAPI_loadViaStream. A refused session
// must leave the memory and the preferences as they were, which the
// service's tests check; here nothing may be read past the stream or
// allocated from a length it claims.
#include "FuzzApp.h"
#include "FuzzData.h"
#include "FuzzFiles.h"
#include "FuzzLargeBuffers.h"
#include "FuzzPort.h"
#include "FuzzService.h"
#include "genericeditor/CUserInterfaceServer_KELVA.h"
#include "genericeditor/EditorIPrefsQuery_KELVA.h"
#include "host/ProjectStream.h"

#include <QApplication>
#include <QDataStream>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdint>
#include <cstring>

namespace {

// The editor's preferences, whose user-interface block is the window records
// of a user-interface server without windows.
class Prefs : public EditorIPrefsQuery_KELVA
{
public:
    explicit Prefs(CUserInterfaceServer_KELVA *server) : EditorIPrefsQuery_KELVA(nullptr), m_server(server) {}
    KRESULT writeUIPrefsToStream(QDataStream &stream) override { return m_server->UI_saveLoadUIstate(false, stream); }
    KRESULT readUIPrefsFromStream(QDataStream &stream) override { return m_server->UI_saveLoadUIstate(true, stream); }

private:
    CUserInterfaceServer_KELVA *m_server;
};

struct Shared
{
    QTemporaryDir dir;
    Fuzz::Port instrument;
    CUserInterfaceServer_KELVA *server = nullptr;
    Prefs *prefs = nullptr;
    IMemAPI *api = nullptr;
    QByteArray newer;
    QByteArray older;
};

// The older layout: a 236-byte header (byte 1 the device number), four port
// records (4 bytes, then a 16-byte identity), a 32-bit flag (1: the voice
// and multi images follow).
QByteArray olderLayout(CSynthMemory *root)
{
    QByteArray b(236, '\0');
    b[1] = 3;
    for (int p = 0; p < 4; ++p) {
        b += QByteArray(4, '\0');
        b += QUuid::createUuidV5(QUuid(), QString::number(p)).toRfc4122();
    }
    b += QByteArray("\x01\x00\x00\x00", 4);
    b += QByteArray(root->voiceLibrarySize(), 'v');
    b += QByteArray(root->multiLibrarySize(), 'm');
    return b;
}

Shared &shared()
{
    static Shared s;
    static bool tried = false;
    if (!tried && s.dir.isValid()) {
        tried = true;
        Fuzz::ensureGuiApplication<QApplication>("fuzz_session");
        // Broken preferences and records are reported once an input; the
        // reports say nothing here.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        if (!Fuzz::useReferenceData(s.dir.path()))
            return s;
        const Fuzz::Service service = Fuzz::openService(s.dir.path(), {&s.instrument});
        if (!service.api)
            return s;
        s.server = new CUserInterfaceServer_KELVA(nullptr);
        s.prefs = new Prefs(s.server);
        s.prefs->setDefaults();
        s.prefs->setProperty(1, QStringLiteral("a preference"));
        service.api->MAPI_associate(&s.instrument, s.prefs, 0, nullptr);
        auto *out = new ProjectStream;
        if (service.api->MAPI_saveIStream(out) == KResult::Ok) {
            s.newer = out->written();
            s.older = olderLayout(service.root);
            s.api = service.api;
        }
        out->Release();
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Shared &s = shared();
    if (!s.api || size == 0)
        return 0;
    static QByteArray work;
    const int pick = data[0] % 4;
    if (pick == 3) {
        // The newer layout's inner stream holds the blocks from byte 12 on.
        QDataStream in(QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
        in.setVersion(QDataStream::Qt_3_3);
        s.api->MAPI_loadViaStream(in);
        return 0;
    }
    QByteArray bytes;
    if (pick == 2) {
        bytes = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    } else {
        Fuzz::patchInto(work, pick == 0 ? s.newer : s.older, data, size);
        bytes = work;
    }
    auto *in = new ProjectStream(bytes);
    s.api->MAPI_loadIStream(in);
    in->Release();
    return 0;
}
