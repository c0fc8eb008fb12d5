// Parameter links: when a parameter with a link is written, the link table
// says which other parameters change (an address set) and what they become
// (an initial-data set), chosen by the written value through a key map.
#pragma once

#include "console/console_global.h"

#include "model/LoadReason.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

class CEditorBlk;
class CMidiFormat;

struct INITLINK
{
    short adrs = 0; // address set
    short map = 0;  // key map
};

// One target rule: target = (written address AND mask) OR set.
struct INITADRS_DATA
{
    short midiType = 0;
    QByteArray set;
    QByteArray mask;
};

struct INITADRS
{
    QList<INITADRS_DATA> rules;
};

// What one target becomes. data starting with 0xFF carries no value.
struct INITDATAITEM
{
    uchar length = 0;
    short assignStyle = 0;
    short dispStyle = 0;
    QByteArray name;
    QByteArray minimum;
    QByteArray maximum;
    QByteArray data;
};

struct INITDATA
{
    bool send = false;
    QList<INITDATAITEM> items;
};

class KELVA_CONSOLE_EXPORT CinitLink
{
public:
    CinitLink();
    virtual ~CinitLink();

    CinitLink(const CinitLink &) = delete;
    CinitLink &operator=(const CinitLink &) = delete;

    // Reads the link list, the address sets, the initial-data sets and the
    // key maps; false at the first missing or faulty item, and ErrorString()
    // says where and why. Indexes between the tables (a link's set or map, a
    // key map's set) are checked when a link is resolved, not here.
    bool MakeList(QString path, CMidiFormat *formats);
    QString ErrorString() const { return m_reason.Text(); }
    bool MakeLinkList();
    bool MakeInitAdrsList();
    bool MakeInitDataList();
    bool MakeInitDataMapList();

    // Resolves link number link for the n bytes data written at
    // (type, address); false when nothing applies.
    bool GetLink(CEditorBlk *blocks, short type, uchar *address, uchar *data, uchar n, short link,
                 INITADRS &targets, INITDATA &values);
    bool GetInitAdrs(int i, INITADRS &out);
    bool GetInitData(short i, INITDATA &out);
    bool GetInitDataLinkNum(uchar *bytes, uchar n, int map, short &set);

    int GetLinkCount() const { return int(m_links.size()); }

    void DeleteInitAdrsList();
    void DeleteInitDataList();
    void DeleteInitDataMapList();
    void DeleteLinkList();

private:
    bool lookupKey(const QByteArray &key, int map, short &set) const;

    QString m_path;
    CMidiFormat *m_formats = nullptr;
    QList<INITLINK> m_links;
    QList<INITADRS> m_adrs;
    QList<INITDATA> m_data;
    QList<QMap<QString, short>> m_maps;
    CLoadReason m_reason;
};
