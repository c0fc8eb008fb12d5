// For targets that feed a definition file: a private copy of a data folder,
// and the input written over one of its files with that file's parse
// forgotten, so that every input is read at the same path (a path per input
// would keep a parse per input in the definition-file cache).
#pragma once

#include "model/CEditorBlk.h"
#include "model/CIniFileJobCache.h"
#include "model/CPrmCtrl.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Fuzz {

// Copies every file below from to the same place below to.
inline bool copyTree(const QString &from, const QString &to)
{
    bool ok = true;
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        ok = QFile::copy(file, target) && ok;
    }
    return ok;
}

// The input as the file at path, its earlier parse forgotten.
inline bool writeDefinition(const QString &path, const uint8_t *data, size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        return false;
    f.close();
    CIniFileJobCache::ClearCacheEntry(path);
    return true;
}

// Every parameter of the map's blocks as text, through its display style,
// at most perBlock of each block.
inline void showEveryValue(CPrmCtrl &map, int perBlock = 64)
{
    CEditorBlk *blocks = map.GetEditorBlk();
    for (int b = 0; b < blocks->GetBlkCount(); ++b) {
        BLK blk;
        if (!blocks->GetBlkByNumber(b, blk))
            continue;
        const int n = CEditorBlk::AdrLenOf(map.GetMidiFormat(), blk.midiType);
        for (int j = 0; j < blk.paramCount && j < perBlock; ++j) {
            const BLKPRM &g = blk.params[j];
            if (!g.address || n <= 0)
                continue;
            std::vector<uchar> address(g.address, g.address + n);
            uchar *value = nullptr;
            uchar length = 0;
            if (!map.GetData(blk.midiType, address.data(), value, length) || !value)
                continue;
            std::vector<uchar> copy(value, value + length);
            QString text;
            map.GetValToStr(uint(blk.midiType), address.data(), copy.data(), text);
        }
    }
}

} // namespace Fuzz
