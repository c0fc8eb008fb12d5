// A private copy of the reference data folder for a fuzz run, with the
// "VOZivudi" spelling the voice map uses, so that files the code writes
// (the preset-voice cache) never touch the source tree.
#pragma once

#include "model/CPrmCtrl.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace Fuzz {

inline bool copyReferenceData(const QString &dataFolder, const QString &to)
{
    bool ok = true;
    QDirIterator it(dataFolder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QStringLiteral("/VOZIVUDI") + file.mid(dataFolder.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        ok = QFile::copy(file, target) && ok;
    }
    return QFile::link(QStringLiteral("VOZIVUDI"), to + QStringLiteral("/VOZivudi")) && ok;
}

// HOME set to home, where the source tree's reference data is copied and
// made the module folder the memory maps are built from.
inline bool useReferenceData(const QString &home)
{
    qputenv("HOME", QFile::encodeName(home));
    if (!copyReferenceData(QStringLiteral(KELVA_SOURCE_DIR "/data/VOZIVUDI"), home))
        return false;
    CPrmCtrl::setModuleFolder(home);
    return true;
}

} // namespace Fuzz
