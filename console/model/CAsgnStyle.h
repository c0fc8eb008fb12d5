// Assign styles: how a parameter's value is laid out in the instrument's
// memory (the message form) and how it converts to and from the data form,
// the value as an unsigned big-endian number of the same byte count.
//
// Styles up to 99 are built-in encodings; style 100 + i is table style i,
// read from the map's definition file.
#pragma once

#include "console/console_global.h"

#include "model/LoadReason.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class IPlugInBoardTable;

// One table style.
struct AS_INFO
{
    short min = 0;   // smallest data value
    short max = 0;   // largest data value
    short table = 0; // index into the table list
};

// One table: rowCount rows of rowWidth bytes each.
struct AS_DATA
{
    short rowCount = 0;
    ushort rowWidth = 0; // only the low 8 bits are used
    uchar *rows = nullptr;
};

class KELVA_CONSOLE_EXPORT CAsgnStyle
{
public:
    CAsgnStyle();
    virtual ~CAsgnStyle();

    CAsgnStyle(const CAsgnStyle &) = delete;
    CAsgnStyle &operator=(const CAsgnStyle &) = delete;

    // Reads [AssignStyleList] and the tables of [AssignStyleDataList];
    // false at the first missing or faulty item, and ErrorString() says
    // where and why. boards may be null (no boards) and must already be
    // loaded. A style whose table the file lacks converts nothing.
    // boardFile: the file is a plug-in board's, whose table sections are the
    // first of their name anywhere in the file and where the name of the
    // board type table means nothing.
    bool MakeList(QString path, IPlugInBoardTable *boards, bool boardFile = false);
    QString ErrorString() const { return m_reason.Text(); }
    bool MakeAsgnList(QString path);
    bool MakeAsgnDataList(QString path, IPlugInBoardTable *boards, bool boardFile = false);

    // Conversions of an n-byte parameter. Source and destination may be the
    // same buffer; bytes a style does not produce are left as passed.
    // False for a table style that is unknown or has no row for the value.
    bool MidiToData(short style, uchar *midi, uchar *data, uchar n);
    bool DataToMidi(short style, uchar *data, uchar *midi, uchar n);
    bool MidiToDataMin(short style, uchar *midiMin, uchar *data, uchar n);
    bool MidiToDataMax(short style, uchar *midiMax, uchar *data, uchar n);

    bool MIDIToDataSys(short style, uchar *src, uchar *dst, uchar n);
    bool DataToMIDISys(short style, uchar *src, uchar *dst, uchar n);
    bool MIDIToDataUser(short index, uchar *src, uchar *dst, uchar n);
    bool DataToMIDIUser(short index, uchar *src, uchar *dst, uchar n);

    static unsigned ByteToUInt(uchar *bytes, uchar n);
    static void IntToByte(unsigned value, uchar *out, uchar n);

    void DeleteList();

    // Read access for the map's table-style accessors.
    int GetStyleCount() const { return int(m_styles.size()); }
    const AS_INFO *GetStyleInfo(int i) const;
    // The table of table style i; null when the style or its table is unknown.
    const AS_DATA *GetStyleTable(int i) const;

private:
    const AS_DATA *tableOf(short index, const AS_INFO **info) const;
    bool tableMinMax(short style, bool max, uchar *data, uchar n) const;
    void freeTables();

    QList<AS_INFO> m_styles;
    QList<AS_DATA> m_tables;
    QString m_path;
    CLoadReason m_reason;
};
