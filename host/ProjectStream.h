// The host's project file and the IStream the component reads its state
// from and writes it to.
//
// File layout: the 8 bytes "RX12PROJ", a 32-bit big-endian format number
// (1), the component's 16-byte class identifier, a 32-bit big-endian byte
// count n, then n bytes: what the component wrote. A project is saved
// through QSaveFile, so a failed save leaves the earlier file intact.
#pragma once

#include "host/HostObject.h"
#include "interfaces/HostProtocol.h"

#include <QByteArray>
#include <QString>

// An IStream over bytes in memory: Read takes from the front, Write
// appends. Read fails (nothing read) when fewer bytes are left than asked.
// Counted; made with count 1; deleted by its last Release.
class ProjectStream final : public HostObject<IStream>
{
public:
    explicit ProjectStream(const QByteArray &bytes = QByteArray());

    KRESULT Read(void *buffer, uint32_t count, uint32_t *read) override;
    KRESULT Write(const void *buffer, uint32_t count, uint32_t *written) override;

    QByteArray written() const { return m_written; }
    qsizetype remaining() const { return m_bytes.size() - m_position; }

    // Reads a project file: on success the component's bytes and true; on
    // failure false and *error says where and why. classId: the component
    // the project must belong to.
    static bool loadFile(const QString &path, const K_GUID &classId, QByteArray *state, QString *error);
    // Writes a project file with the component's bytes; false and *error on failure.
    static bool saveFile(const QString &path, const K_GUID &classId, const QByteArray &state, QString *error);
    // Whether a project can be written at path (its folder exists and takes
    // files, an existing file is not read-only); false and *error saying why.
    static bool canWrite(const QString &path, QString *error);
    // The fault of the editor's state read from a project file, in the form
    // "byte N: why" with N counted in the file; empty when its frame is
    // sound. The state is the editor's saved session: "VKLS", "2000", a
    // 32-bit big-endian length and that many bytes (an older layout, which
    // starts otherwise, is the editor's to judge).
    static QString sessionFault(const QByteArray &state);
    // The first byte of the editor's state in a project file.
    static constexpr int kStateOffset = 32;

private:
    ~ProjectStream() override = default;

    QByteArray m_bytes;
    qsizetype m_position = 0;
    QByteArray m_written;
};
