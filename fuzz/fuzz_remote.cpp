// Feeds arbitrary bytes to the remote control surface, the two ways outside
// input reaches it. First byte even: the rest are panel messages (three
// bytes each) on the service's remote port, with the reference template, as
// the editor component hands them on. First byte odd: the rest is a remote
// template, read into a surface of the reference multi map that then takes a
// fixed round of panel messages (selection, paging, jumps, encoders, knob
// keys, faders, banks), so that trees, routes and forms of any shape are
// walked. No input may make the surface read or write outside its tables or
// buffers.
#include "FuzzApp.h"
#include "FuzzData.h"
#include "FuzzPort.h"
#include "FuzzService.h"
#include "model/CIniFileJob.h"
#include "remote/CRemoteCtrlMng.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

struct Shared
{
    QTemporaryDir dir;
    Fuzz::Port instrument;
    Fuzz::Port panel;
    IMemAPI *api = nullptr;
    CPrmCtrl *multi = nullptr;
};

Shared &shared()
{
    static Shared s;
    static bool tried = false;
    if (!tried && s.dir.isValid()) {
        tried = true;
        // Without a widget application the warnings of broken templates are
        // printed: thousands of them say nothing here. Nothing ticks by itself.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        CRemoteCtrlMng::setTimerInterval(0);
        if (Fuzz::useReferenceData(s.dir.path())) {
            const Fuzz::Service service = Fuzz::openService(s.dir.path(), {&s.instrument, &s.panel});
            s.api = service.api;
            s.multi = service.root ? service.root->multiMap() : nullptr;
        }
        QDir().mkpath(s.dir.path() + QStringLiteral("/template"));
    }
    return s;
}

// Key presses (note 18 + position) and other messages of the fixed round.
const uint8_t kRound[][3] = {
    {0x90, 0x18 + 26, 0x7F}, {0x90, 0x18 + 3, 0x7F},  {0x90, 0x18 + 51, 0x7F}, {0x90, 0x18 + 49, 0x7F},
    {0x90, 0x18 + 51, 0x7F}, {0x90, 0x18 + 50, 0x7F}, {0x90, 0x18 + 49, 0x00}, {0x90, 0x18 + 50, 0x7F},
    {0x90, 0x18 + 8, 0x7F},  {0x90, 0x18 + 27, 0x7F}, {0x90, 0x18 + 44, 0x7F}, {0x90, 0x18 + 29, 0x7F},
    {0xB0, 0x12, 0x4F},      {0x90, 0x18 + 20, 0x7F}, {0x90, 0x18 + 44, 0x00}, {0xB0, 0x10, 0x0F},
    {0x90, 0x18 + 21, 0x7F}, {0xE3, 0x70, 0x7F},      {0xE8, 0x00, 0x40},      {0x90, 0x18 + 48, 0x7F},
    {0x90, 0x18 + 12, 0x7F}, {0x90, 0x18 + 38, 0x7F}, {0xB0, 0x17, 0x01},      {0x90, 0x18 + 45, 0x7F},
    {0x90, 0x18 + 14, 0x7F}, {0x90, 0x18 + 41, 0x7F}, {0x90, 0x18 + 39, 0x7F}, {0x90, 0x18 + 47, 0x7F},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication("fuzz_remote");

    Shared &s = shared();
    if (!s.api || size == 0)
        return 0;
    if (!(data[0] & 1)) {
        for (size_t i = 1; i < size; i += 3) {
            uint8_t message[3] = {0, 0, 0};
            const size_t n = size - i < 3 ? size - i : 3;
            for (size_t k = 0; k < n; ++k)
                message[k] = data[i + k];
            s.api->MAPI_readMIDIFromPort(1, message, int(n), false, true);
        }
        s.api->MAPI_lock(true);
        CRemoteCtrlMng::of(s.multi)->TimerTick();
        s.multi->GetRemoteCtrlMng()->Refresh(15);
        s.api->MAPI_lock(false);
        return 0;
    }

    const QString folder = s.dir.path() + QStringLiteral("/template");
    {
        QFile f(folder + QStringLiteral("/in.tpr"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    }
    // Every input is written to the same path: forget the previous parse.
    CIniFileJobCache::ClearCache();
    s.api->MAPI_lock(true);
    {
        CRemoteCtrlMng surface;
        surface.InitSet(s.multi, 1, folder);
        for (const auto &m : kRound) {
            unsigned char *changed = nullptr;
            surface.SetReceiveMsg(m[0], m[1], m[2], true, &changed);
            if (changed)
                s.instrument.sum += changed[0] + changed[1] + changed[2];
            surface.TimerTick();
        }
        surface.Refresh(15);
        surface.Refresh(0xFF ^ 15);
    }
    s.api->MAPI_lock(false);
    QCoreApplication::sendPostedEvents();
    return 0;
}
