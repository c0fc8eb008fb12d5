// Library files on the reference data folder, each step under the 20 ms the
// editor allows itself (the disk aside: files go to a temporary folder):
//  - the voice library (522,624 bytes) built and written, read and loaded,
//    as a chunk container and, on the multi map without its voice map, the
//    flat image;
//  - the multi document (524,750 bytes) written and read;
//  - each older format converted into the current image.
#include "console/files/SourceFiles.h"
#include "console/service/ReferenceData.h"
#include "files/CXJFToRXXJFConverter.h"
#include "files/CZKFToRXZKFConverter.h"
#include "files/MemMap_LibraryFile.h"
#include "model/CPrmCtrl.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

struct Maps
{
    QTemporaryDir dir;
    CPrmCtrl multi;
    CPrmCtrl voice;
    bool ok = false;
    Maps()
    {
        qputenv("HOME", QFile::encodeName(dir.path()));
        ok = ReferenceData::copyTo(dir.path());
        CPrmCtrl::setModuleFolder(dir.path());
        ok = ok && multi.CreatePrmCtrl(0) && voice.CreatePrmCtrl(1);
        multi.SetVoiceMap(&voice);
        voice.SetLinkedMap(&multi);
        multi.SuppressMIDI(true);
        voice.SuppressMIDI(true);
    }
    QString file(const char *name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
};

Maps &maps()
{
    static Maps m;
    return m;
}

void VoiceLibraryWrite(benchmark::State &state)
{
    Maps &m = maps();
    const QString path = m.file("bench.xjf");
    for (auto _ : state) {
        CLibraryFile lib(&m.voice, path);
        if (!lib.LibrarySaveAs())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(VoiceLibraryWrite)->Unit(benchmark::kMillisecond);

void VoiceLibraryRead(benchmark::State &state)
{
    Maps &m = maps();
    const QString path = m.file("bench.xjf");
    CLibraryFile(&m.voice, path).LibrarySaveAs();
    for (auto _ : state) {
        CLibraryFile lib(&m.voice, path);
        if (!lib.LibraryLoad())
            state.SkipWithError("load failed");
    }
}
BENCHMARK(VoiceLibraryRead)->Unit(benchmark::kMillisecond);

void FlatLibraryWriteAndRead(benchmark::State &state)
{
    Maps &m = maps();
    const QString path = m.file("bench-flat.zkf");
    m.multi.SetVoiceMap(nullptr);
    for (auto _ : state) {
        CLibraryFile lib(&m.multi, path);
        if (!lib.LibrarySaveAs() || !lib.LibraryLoad())
            state.SkipWithError("flat library failed");
    }
    m.multi.SetVoiceMap(&m.voice);
}
BENCHMARK(FlatLibraryWriteAndRead)->Unit(benchmark::kMillisecond);

void DocumentWrite(benchmark::State &state)
{
    Maps &m = maps();
    const QString path = m.file("bench.zkf");
    for (auto _ : state) {
        CLibraryFile lib(&m.multi, path);
        if (!lib.LibrarySaveAs())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(DocumentWrite)->Unit(benchmark::kMillisecond);

void DocumentRead(benchmark::State &state)
{
    Maps &m = maps();
    const QString path = m.file("bench.zkf");
    CLibraryFile(&m.multi, path).LibrarySaveAs();
    for (auto _ : state) {
        CLibraryFile lib(&m.multi, path);
        if (!lib.LibraryLoad())
            state.SkipWithError("load failed");
    }
}
BENCHMARK(DocumentRead)->Unit(benchmark::kMillisecond);

// The conversion alone, into a destination already filled (the caller's
// image): the registry's walk, the older format's converter, the RX step.
void Convert(benchmark::State &state, const QByteArray &source, int destinationSize)
{
    CZantorFileConverter::initialise();
    QByteArray destination(destinationSize, '\0');
    for (auto _ : state) {
        CZantorFileConverter *used = nullptr;
        if (!CZantorFileConverter::ConvertFile(reinterpret_cast<const unsigned char *>(source.constData()),
                                               int(source.size()),
                                               reinterpret_cast<unsigned char *>(destination.data()),
                                               destinationSize, used))
            state.SkipWithError("not converted");
    }
}
BENCHMARK_CAPTURE(Convert, xjb, SourceFiles::xjb(), 522624)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, xjd, SourceFiles::xjd(), 522624)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, xjg, SourceFiles::xjg(), 522624)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, xjf, SourceFiles::xjf(), 522624)->Unit(benchmark::kMillisecond);

void ConvertDocument(benchmark::State &state)
{
    QByteArray doc = SourceFiles::xjf() + SourceFiles::filled(2048) + QByteArray(CLibraryFile::kMuteSoloMarker)
        + QByteArray(32, '.');
    Convert(state, doc, 524750);
}
BENCHMARK(ConvertDocument)->Unit(benchmark::kMillisecond);

// An older file loaded into the voice memory: read, current image built,
// converted, checked and loaded.
void OlderFileLoad(benchmark::State &state)
{
    Maps &m = maps();
    const QString path = m.file("bench.xjb");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(SourceFiles::xjb());
    f.close();
    for (auto _ : state) {
        CLibraryFile lib(&m.voice, path);
        if (!lib.LibraryLoad())
            state.SkipWithError("load failed");
    }
}
BENCHMARK(OlderFileLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!maps().ok) {
        std::fprintf(stderr, "the reference data folder could not be loaded\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
