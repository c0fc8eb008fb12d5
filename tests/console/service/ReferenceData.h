// The reference data folder as the service tests use it: copied into a
// folder of the test's own (the definition-file cache never re-reads a path),
// with VOZivudi linked to VOZIVUDI as the data folder ships.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace ReferenceData {

// False when a file or the link could not be made; copies what it can.
inline bool copyTo(const QString &folder)
{
    const QString src = QStringLiteral(KELVA_DATA_DIR "/VOZIVUDI");
    bool ok = true;
    QDirIterator it(src, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = folder + QStringLiteral("/VOZIVUDI") + file.mid(src.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        ok = QFile::copy(file, target) && ok;
    }
    return QFile::link(QStringLiteral("VOZIVUDI"), folder + QStringLiteral("/VOZivudi")) && ok;
}

// Replaces every occurrence of from in a copied file; false when from is not
// there or the file could not be written back.
inline bool replaceIn(const QString &path, const QByteArray &from, const QByteArray &to)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = f.readAll();
    f.close();
    if (!text.contains(from))
        return false;
    text.replace(from, to);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace ReferenceData
