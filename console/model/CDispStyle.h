// Display styles: how a parameter's value (its data form, the bytes as a
// big-endian number) is shown as text. Styles 1 to 37 are built-in number
// formats; style 100 + i is text table i of the map's definition file, and
// style 500 + i text table i of the selected plug-in board. The same tables
// are the map's string tables (looked up by number).
//
// Threading: filled once by the multi map's load, constant afterwards; read
// under the parameter memory's lock.
#pragma once

#include "console/console_global.h"

#include "model/LoadReason.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

class CEditorBlk;
class CIniFileJob;
class IPlugInBoardTable;

// One text table: value keys (two upper-case hex digits per byte) to texts.
struct DSOBJ
{
    QByteArray name;       // the table's section name; empty for a table without entries
    uchar keyWidth = 0;    // trailing value bytes that form the key; 0: all of them
    QMap<QString, QString> entries;
};

class KELVA_CONSOLE_EXPORT CDispStyle
{
public:
    CDispStyle() = default;
    virtual ~CDispStyle() = default;

    CDispStyle(const CDispStyle &) = delete;
    CDispStyle &operator=(const CDispStyle &) = delete;

    // Load thread. Reads [DispStyleList] and its tables; false at the first
    // missing required item, and ErrorString() says where and why (tables
    // read before stay). boards (may be null) must already be loaded: the
    // tables "PlugInBoardName" and "PlugInVoiceFileName" get one entry per
    // board after their first row.
    bool MakeList(const QString &path, IPlugInBoardTable *boards);
    QString ErrorString() const { return m_reason.Text(); }

    // Reads the text tables of a [DispStyleList] from job into out. With
    // boardFile (a plug-in board's file) a table section is the first of its
    // name anywhere in the file, the first of two rows with one key stays,
    // and the board table names mean nothing; otherwise the map's rules.
    // False with the reason in reason.
    static bool ReadTables(CIniFileJob &job, bool boardFile, IPlugInBoardTable *boards, QList<DSOBJ> &out,
                           int &boardTableIndex, CLoadReason &reason);

    // Text of the n data bytes in style: false when the style gives none
    // (text is then not to be used). blocks: the block map of the map that
    // owns the parameter (its board table serves styles from 500); may be
    // null. Reads no byte beyond data[n - 1].
    bool GetDispStyle(short style, const uchar *data, uchar n, QString &text, CEditorBlk *blocks) const;
    static bool DispStyleSys(short style, const uchar *data, uchar n, QString &text);
    bool DispStyleUser(short style, const uchar *data, uchar n, QString &text, CEditorBlk *blocks) const;
    // The first min(n, 4) bytes as a big-endian number.
    static unsigned BYTEToDWORD(const uchar *data, uchar n);
    // The lookup of one table.
    static bool LookUp(const DSOBJ &table, const uchar *data, uchar n, QString &text);

    // The string tables. Indexes outside the list answer null.
    int GetTableCount() const { return int(m_tables.size()); }
    const DSOBJ *GetTable(int i) const { return i >= 0 && i < m_tables.size() ? &m_tables[i] : nullptr; }
    // Position of the last board table ("PlugInBoardName" or
    // "PlugInVoiceFileName"); -1 when the file has none.
    int GetBoardTableIndex() const { return m_boardTable; }

    void DeleteList();

private:
    QList<DSOBJ> m_tables;
    QString m_path;
    int m_boardTable = -1;
    CLoadReason m_reason;
};
