// Runs a libFuzzer-style target without libFuzzer: every file named on the
// command line (or found in a folder named there) is fed as it is, then a
// bounded number of deterministic mutations of them (-runs=N). Used where the
// compiler has no libFuzzer, so that every fuzz target still runs in the tests.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static void feed(const QByteArray &bytes)
{
    // A copy in its own allocation, so that AddressSanitizer sees reads past the end.
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
}

int main(int argc, char **argv)
{
    long runs = 1000;
    std::vector<QByteArray> corpus;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-runs=", 6) == 0) {
            runs = std::strtol(argv[i] + 6, nullptr, 10);
            continue;
        }
        if (argv[i][0] == '-')
            continue;
        QFileInfo info(QString::fromLocal8Bit(argv[i]));
        QStringList files;
        if (info.isDir()) {
            QDirIterator it(info.absoluteFilePath(), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            files.sort();
        } else if (info.isFile()) {
            files << info.absoluteFilePath();
        }
        for (const QString &f : files) {
            QFile file(f);
            if (file.open(QIODevice::ReadOnly))
                corpus.push_back(file.readAll());
        }
    }
    if (corpus.empty())
        corpus.push_back(QByteArray());

    feed(QByteArray());
    for (const QByteArray &c : corpus)
        feed(c);

    std::mt19937 rng(12345);
    for (long r = 0; r < runs; ++r) {
        QByteArray b = corpus[rng() % corpus.size()];
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const int pos = b.isEmpty() ? 0 : int(rng() % b.size());
            switch (rng() % 6) {
            case 0: if (!b.isEmpty()) b[pos] = char(rng()); break;
            case 1: b.insert(pos, char(rng())); break;
            case 2: if (!b.isEmpty()) b.remove(pos, 1 + int(rng() % 16)); break;
            case 3: if (!b.isEmpty()) b[pos] = char(b[pos] ^ (1 << (rng() % 8))); break;
            case 4: b.truncate(pos); break;
            case 5: { const QByteArray &o = corpus[rng() % corpus.size()];
                      if (!o.isEmpty()) { int s = int(rng() % o.size()); b.insert(pos, o.mid(s, 1 + int(rng() % 64))); } } break;
            }
        }
        feed(b);
    }
    std::printf("fuzz driver: %zu corpus inputs, %ld mutations, no crash\n", corpus.size(), runs);
    return 0;
}
