// Offers generated files of every format the converters know, edited by the
// fuzzer (FuzzFiles.h), and raw bytes to the converter registry, with
// destinations of the voice library's size, the document's size and a size
// no converter takes. No converter may read past its source or write past
// its destination.
#include "FuzzApp.h"
#include "FuzzFiles.h"
#include "console/files/SourceFiles.h"
#include "files/CZantorFileConverter.h"

#include <cstdint>
#include <vector>

namespace {

QByteArray document()
{
    QByteArray d = SourceFiles::xjf();
    d += SourceFiles::filled(2048);
    d += QByteArray("mutesolo:A7C5FEA3-5949-49e4-A822-822B7F0AC2BF|") + QByteArray(32, '.');
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::ensureApplication("fuzz_convertfile");
    static const QByteArray bases[5] = {SourceFiles::xjb(), SourceFiles::xjd(), SourceFiles::xjg(),
                                        SourceFiles::xjf(), document()};
    if (size == 0)
        return 0;
    CZantorFileConverter::initialise();

    const int pick = data[0] % 6;
    QByteArray file;
    if (pick == 5) {
        file = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    } else {
        const std::vector<Fuzz::Region> regions = {{0, 128}, {0, bases[pick].size()}, {128, 4096},
                                                   {522624, 2126}};
        file = Fuzz::edited(bases[pick], data, size, regions);
    }
    // The source in an allocation of its own size, so a read past it is seen.
    std::vector<unsigned char> source(file.begin(), file.end());
    const int natural = pick == 4 ? CZantorFileConverter::kDocumentSize : CZantorFileConverter::kXjfSize;
    const int sizes[3] = {natural, pick == 4 ? CZantorFileConverter::kXjfSize : CZantorFileConverter::kDocumentSize,
                          524676};
    std::vector<unsigned char> destination(size_t(sizes[(data[0] / 6) % 3]), 0xEE);
    CZantorFileConverter *used = nullptr;
    CZantorFileConverter::ConvertFile(source.empty() ? nullptr : source.data(), int(source.size()),
                                      destination.data(), int(destination.size()), used);
    return 0;
}
