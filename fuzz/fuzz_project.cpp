// Feeds the host's project file reader: a project the host saved, patched by
// the rest of the input (FuzzFiles.h: offset and bytes) when byte 0 is even,
// or raw bytes when it is odd. What it accepts is read back through the
// stream the component reads its state from, in pieces of the sizes the
// input's last bytes give, and saved and read again, which must give the
// same state. No project may make the reader read past the file or the
// stream, or allocate from a length it claims. (What the component does
// with the state is fuzz_session's.)
#include "FuzzApp.h"
#include "FuzzFiles.h"
#include "host/ProjectStream.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The component's class identifier as the host knows it.
const K_GUID kClass(0x5D3471DE, 0x393D, 0x5F48, 0xB9, 0xF4, 0x5B, 0x2E, 0x1B, 0xEB, 0x37, 0x37);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication("fuzz_project");
    static QTemporaryDir dir;
    if (!dir.isValid() || size == 0)
        return 0;
    const QString path = dir.filePath(QStringLiteral("in.rx12proj"));
    static const QByteArray base = [&] {
        QString error;
        const QString saved = dir.filePath(QStringLiteral("base.rx12proj"));
        QFile f(saved);
        return ProjectStream::saveFile(saved, kClass, QByteArray("VKLS2000 an editor state"), &error)
                && f.open(QIODevice::ReadOnly)
            ? f.readAll()
            : QByteArray();
    }();
    const QByteArray bytes = data[0] & 1 ? QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1))
                                         : Fuzz::patched(base, data, size);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 0;
    }
    QByteArray state;
    QString error;
    if (!ProjectStream::loadFile(path, kClass, &state, &error)) {
        if (error.isEmpty())
            std::abort(); // a refusal says why
        return 0;
    }

    auto *stream = new ProjectStream(state);
    std::vector<char> buffer(64);
    for (size_t i = size; i-- > 0 && stream->remaining() > 0;) {
        const uint32_t want = data[i] % 65;
        uint32_t got = 0;
        if (stream->Read(buffer.data(), want, &got) == KResult::Ok && got != want)
            std::abort();
    }
    stream->Release();

    const QString again = dir.filePath(QStringLiteral("again.rx12proj"));
    QByteArray reread;
    if (!ProjectStream::saveFile(again, kClass, state, &error) || !ProjectStream::loadFile(again, kClass, &reread, &error)
        || reread != state)
        std::abort();
    return 0;
}
