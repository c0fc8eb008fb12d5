// Small helpers shared by the table loaders of the memory map: reading a
// numbered row of a list section and decoding hex byte strings of a known
// length without reading past the token.
#pragma once

#include "model/CIniFileJob.h"
#include "model/CMem.h"

#include <QByteArray>

#include <cstdio>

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
    char key[16];
    std::snprintf(key, sizeof key, "%d", row);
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

} // namespace DefTableRows
