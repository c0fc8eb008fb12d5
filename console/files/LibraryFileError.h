// Why a library file, document or stream could not be read or written:
// the file (or stream), the byte offset where the fault lies when there is
// one, and what is wrong, for the one place that shows it to the user.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

struct LibraryFileError
{
    QString file;
    qint64 offset = -1; // -1: no particular byte
    QString message;

    bool isEmpty() const { return message.isEmpty(); }
    void clear() { *this = LibraryFileError(); }

    // "file: byte N: message", leaving out what is not known.
    QString text() const
    {
        QString t;
        if (!file.isEmpty())
            t = file + QStringLiteral(": ");
        if (offset >= 0)
            t += QCoreApplication::translate("CLibraryFile", "byte %1: ").arg(offset);
        return t + message;
    }
};
