// Feeds arbitrary bytes to the definition-file parser and drives the accessor
// and the template loader over what it made of them: no input may make them
// read or write outside their buffers.
#include "model/CIniFileJob.h"
#include "model/CMem.h"
#include "model/CMidiFormat.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QString path = dir.filePath(QStringLiteral("in.tpm"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    // Every input is written to the same path: forget the previous parse.
    CIniFileJobCache::ClearCache();

    CIniFileJob job(path);
    auto table = CIniFileJobCache::GetCacheEntry(path);
    if (!job.Opened() || !table)
        return 0;

    // Every section and item the parser made, through the accessor as a loader
    // would use it.
    char value[CIniFileJob::ValueBufferSize];
    char token[CIniFileJob::TokenBufferSize];
    for (const auto &entry : table->Items()) {
        const std::string &key = entry.first;
        const size_t close = key.rfind(']');
        if (close == std::string::npos)
            continue;
        if (close + 1 == key.size()) {
            // A section entry: select it by name, with and without an after.
            const size_t open = key.rfind('[');
            const std::string name = key.substr(open + 1, close - open - 1);
            job.GetSection(name.c_str(), nullptr);
            job.GetSection(name.c_str(), name.c_str());
            continue;
        }
        const std::string item = key.substr(close + 1);
        int number = 0;
        job.GetItem(item.c_str(), number, 2);
        if (!job.GetItem(item.c_str(), value, 1))
            continue;
        job.Get1stStrToken(value, "\t,", token);
        job.Get2ndNumToken();
        job.Get2ndHexToken();
        job.Get2ndNumToken2();
        job.Get2ndStrToken(token);
        CIniFileJob::GetNumToken(value, 3, 2);
        CIniFileJob::GetNumToken(value, 2);
        unsigned char bytes[8];
        CMem::SetByte(value, bytes, int(sizeof bytes));
    }

    CMidiFormat format;
    format.MakeList(path);
    for (int t = 0; t < format.GetMidiTypeSize(); ++t) {
        format.GetMidiTypeName(t);
        format.GetAdrLen(t);
    }
    return 0;
}
