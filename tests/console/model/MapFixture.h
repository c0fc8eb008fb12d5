// Shared by the memory map tests: a private copy of the fixture data folder
// (the definition-file cache never re-reads a path, so every test gets its
// own), edits of its definition files, and a recording MIDI port.
#pragma once

#include "support/RecordingPort.h"

#include "console/service/ReferenceData.h"

#include "interfaces/TMIDIProxyInOut.h"
#include "model/CPrmCtrl.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

namespace MapFixture {

inline QString sourceFolder()
{
    return QStringLiteral(KELVA_SOURCE_DIR "/tests/console/model/fixtures/map");
}

// The module folder of a test: VOZIVUDI/RX1_2 copied from the fixtures, and
// VOZivudi linked to it as the data folder ships.
class Folder
{
public:
    Folder()
    {
        const QString src = sourceFolder();
        QDirIterator it(src, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (QFileInfo(file).fileName().startsWith(QLatin1Char('.')))
                continue;
            const QString target = m_dir.path() + file.mid(src.size());
            QDir().mkpath(QFileInfo(target).absolutePath());
            m_ok = QFile::copy(file, target) && m_ok;
        }
        m_ok = QFile::link(QStringLiteral("VOZIVUDI"), m_dir.path() + QStringLiteral("/VOZivudi")) && m_ok;
        m_previousModule = CPrmCtrl::moduleFolderOverride();
        CPrmCtrl::setModuleFolder(m_dir.path());
        // A user data folder of its own, so tests running side by side never
        // see each other's preset-voice cache.
        m_home = qgetenv("HOME");
        QDir().mkpath(m_dir.path() + QStringLiteral("/home"));
        qputenv("HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/home")));
    }
    ~Folder()
    {
        CPrmCtrl::setModuleFolder(m_previousModule);
        qputenv("HOME", m_home);
    }

    bool ok() const { return m_ok && m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString multiFile() const { return path() + QStringLiteral("/VOZIVUDI/RX1_2/MERX1_2.tpm"); }
    QString voiceFile() const { return path() + QStringLiteral("/VOZIVUDI/RX1_2/RX1_2(Voice)/VERX1_2.tpm"); }

    // Replaces every occurrence of from in a definition file.
    bool replace(const QString &file, const QByteArray &from, const QByteArray &to)
    {
        return ReferenceData::replaceIn(file, from, to);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_home;
    QString m_previousModule;
    bool m_ok = true;
};


inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The shared recording port, under the name the map tests have known it by.
using ::RecordingPort;

} // namespace MapFixture
