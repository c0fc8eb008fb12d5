// Small helpers shared by the table loaders of the memory map: reading a
// numbered row of a list section and decoding hex byte strings of a known
// length without reading past the token.
#pragma once

#include "model/CIniFileJob.h"
#include "model/CMem.h"
#include "model/LoadReason.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace DefTableRows {

// Every loader splits its rows at TAB and comma.
inline char *separators()
{
    static char sep[] = "\t,";
    return sep;
}

// The text of row "row" (key written as "%d"); occurrence n of the key.
inline bool rowText(CIniFileJob &job, int row, char *buffer, int n = -1)
{
    // Every row of every list is looked up by its number: written without
    // the formatted-print machinery, as "%d" would write it.
    char key[16];
    const std::to_chars_result written = std::to_chars(key, key + sizeof key - 1, row);
    *written.ptr = '\0';
    return job.GetItem(key, buffer, n);
}

// n bytes decoded from the hex pairs of token; pairs the token lacks read
// as 00.
inline QByteArray hexBytes(const char *token, int n)
{
    if (n <= 0)
        return QByteArray();
    QByteArray out(n, '\0');
    CMem::SetByte(token, reinterpret_cast<unsigned char *>(out.data()), n);
    return out;
}

// The "size" key of the current section: the row count of a list. Missing
// or negative, it fails with the reason in reason.
inline bool readSize(CIniFileJob &job, int &size, CLoadReason &reason)
{
    if (!job.GetItem("size", size))
        return reason.Fail(job);
    if (size < 0)
        return reason.Fail(job.Fault(QStringLiteral("negative size %1").arg(size)));
    return true;
}

// The section names a list section gives in the first token of its rows,
// the one reader every loader uses. A name longer than a section name may be
// is refused rather than cut, so a section is never looked up under a
// different text than the file gives. False with the reason in reason, the
// file's own when it did not open.
inline bool readNameList(CIniFileJob &job, const char *section, QList<QByteArray> &names, CLoadReason &reason)
{
    if (!job.Opened() || !job.GetSection(section, nullptr))
        return reason.Fail(job);
    int size = 0;
    if (!readSize(job, size, reason))
        return false;
    char value[CIniFileJob::ValueBufferSize];
    char token[CIniFileJob::ValueBufferSize];
    for (int i = 0; i < size; ++i) {
        if (!rowText(job, i, value))
            return reason.Fail(job);
        job.Get1stStrToken(value, separators(), token);
        if (job.HasError())
            return reason.Fail(job.ErrorString());
        if (std::strlen(token) > size_t(CIniFileJob::MaxNameLength))
            return reason.Fail(job.Fault(QStringLiteral("section name \"%1\" is longer than %2 characters")
                                             .arg(QString::fromLatin1(token))
                                             .arg(CIniFileJob::MaxNameLength)));
        names.append(QByteArray(token));
    }
    return true;
}

// Whether row of the list section the job stands in names a section an
// earlier row named (firstRows keeps the first row of each name); if so, why
// says where and which. A short list naming one section over and over must
// not multiply what is read.
inline bool namedBefore(QHash<QByteArray, int> &firstRows, const CIniFileJob &job, const QByteArray &name, int row,
                        QString &why)
{
    const auto seen = firstRows.constFind(name);
    if (seen == firstRows.constEnd()) {
        firstRows.insert(name, row);
        return false;
    }
    const QByteArray key = QByteArray::number(row);
    why = job.Fault(QStringLiteral("section \"%1\" is named again, as in row %2")
                        .arg(QString::fromLatin1(name))
                        .arg(seen.value()),
                    key.constData());
    return true;
}

} // namespace DefTableRows
