// The bank block address list of a memory map: for each voice record layout
// of the library files, the blocks that make up one voice, in order, each
// named by its MIDI type and an address inside it.
//
// Filled once by the map's load and constant afterwards; read under the
// parameter memory's lock.
#pragma once

#include "console/console_global.h"

#include "model/LoadReason.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

class CMidiFormat;

// One block of a record layout. The address belongs to the list and stays
// valid until its DeleteList.
struct LIBVCEDATA_ADRS
{
    uchar *address = nullptr;
    short midiType = 0;
};

class KELVA_CONSOLE_EXPORT CBlkAdrs
{
public:
    CBlkAdrs();
    virtual ~CBlkAdrs();

    CBlkAdrs(const CBlkAdrs &) = delete;
    CBlkAdrs &operator=(const CBlkAdrs &) = delete;

    // Keeps the map's message formats (for address lengths); before MakeList.
    void InitSet(CMidiFormat *formats);
    // Reads [bank_block_adrs_list] and its layout sections; false at the
    // first missing item or a type without an address length; ErrorString()
    // then says where and why.
    bool MakeList(QString path);
    QString ErrorString() const { return m_reason.Text(); }

    // Entries of a layout; 0 for a layout that does not exist.
    int GetBlkAdrsSize(int layout) const;
    int GetLayoutCount() const { return int(m_layouts.size()); }
    // Entry i of a layout; an entry with a null address and type -1 when
    // either index is out of range.
    LIBVCEDATA_ADRS GetVceDataFileBlk(int layout, int i);

    void DeleteList();

private:
    struct Entry
    {
        QByteArray address;
        short midiType = 0;
    };

    CMidiFormat *m_formats = nullptr;
    QList<QList<Entry>> m_layouts;
    QString m_path;
    CLoadReason m_reason;
};
