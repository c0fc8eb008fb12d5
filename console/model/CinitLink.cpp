/*
 * Loads parameter-link tables from an ini-style definition file and uses them to find which other
 * parameters change when a linked parameter is written, and what they become. MakeList reads four
 * tables in a fixed order: links, address sets, initial-data sets and key maps. Each reader opens
 * the file afresh, empties its own list and stops at the first fault, keeping the reason for
 * ErrorString. A link row names an address set and a key map, and a key map turns the written
 * bytes, spelled as hexadecimal text, into the index of an initial-data set. GetLink follows that
 * chain and checks every index on the way, so the tables are only tied together at lookup time.
 */
#include "model/CinitLink.h"

#include "model/CEditorBlk.h"
#include "model/CIniFileJob.h"
#include "model/CMidiFormat.h"
#include "model/DefTableRows_p.h"

#include <cstring>

namespace {

// Key text of a byte string: two upper-case hexadecimal digits per byte.
QString keyOf(const uchar *bytes, int n)
{
    static const char digits[] = "0123456789ABCDEF";
    QString key;
    key.reserve(2 * n);
    // Each byte gives its high nibble, then its low nibble, so the bytes 0x3A, 0x05 become "3A05".
    // Lookup compares this text exactly against the keys read from the map sections, so the file
    // must spell its keys the same way.
    for (int i = 0; i < n; ++i) {
        key.append(QLatin1Char(digits[bytes[i] >> 4]));
        key.append(QLatin1Char(digits[bytes[i] & 0x0F]));
    }
    return key;
}

} // namespace

CinitLink::CinitLink() = default;

CinitLink::~CinitLink()
{
    DeleteInitDataMapList();
    DeleteInitDataList();
    DeleteInitAdrsList();
    DeleteLinkList();
}

bool CinitLink::MakeList(QString path, CMidiFormat *formats)
{
    // Each list is emptied by its own reader, so a map rebuilt in place
    // resolves links against this file's sets only.
    m_path = path;
    // m_formats is kept for MakeInitAdrsList, which takes each rule's address length from the
    // rule's MIDI type.
    m_formats = formats;
    m_reason.Clear();
    // A link naming a set or map the file does not have is not refused here:
    // its resolution answers false at run time (GetLink checks every index),
    // and the write then changes nothing else.
    return MakeLinkList() && MakeInitAdrsList() && MakeInitDataList() && MakeInitDataMapList();
}

bool CinitLink::MakeLinkList()
{
    DeleteLinkList();
    CIniFileJob job(m_path);
    if (!job.Opened())
        return m_reason.Fail(job);
    int size = 0;
    // A missing section or size key fails the whole load. A size of 0 leaves the link list empty,
    // and every GetLink call then returns false.
    if (!job.GetSection("InitLinkList", nullptr) || !job.GetItem("size", size, -1))
        return m_reason.Fail(job);
    if (size < 0)
        return m_reason.Fail(job.Fault(QStringLiteral("negative size %1").arg(size)));
    char row[CIniFileJob::ValueBufferSize];
    for (int i = 0; i < size; ++i) {
        if (!DefTableRows::rowText(job, i, row))
            return m_reason.Fail(job);
        INITLINK link;
        // A row holds the address-set index, then the key-map index.
        link.adrs = short(job.Get1stNumToken(row, DefTableRows::separators()));
        link.map = short(job.Get2ndNumToken());
        m_links.append(link);
    }
    return true;
}

bool CinitLink::MakeInitAdrsList()
{
    DeleteInitAdrsList();
    CIniFileJob job(m_path);
    QList<QByteArray> names;
    if (!DefTableRows::readNameList(job, "Init adrs", names, m_reason))
        return false;
    char row[CIniFileJob::ValueBufferSize];
    char token[CIniFileJob::TokenBufferSize];
    for (const QByteArray &name : names) {
        int size = 0;
        if (!job.GetSection(name.constData(), nullptr) || !job.GetItem("size", size, -1))
            return m_reason.Fail(job);
        if (size < 0)
            return m_reason.Fail(job.Fault(QStringLiteral("negative size %1").arg(size)));
        INITADRS set;
        for (int j = 0; j < size; ++j) {
            if (!DefTableRows::rowText(job, j, row))
                return m_reason.Fail(job);
            INITADRS_DATA rule;
            rule.midiType = short(job.Get1stNumToken(row, DefTableRows::separators()));
            // The length comes from the MIDI type, so set and mask are exactly as long as the
            // addresses they are combined with.
            const int len = CEditorBlk::AdrLenOf(m_formats, rule.midiType);
            if (len <= 0)
                return m_reason.Fail(job.Fault(QStringLiteral("MIDI type %1 has no address").arg(rule.midiType)));
            // Each call takes the next token of the same row, so the set bytes come before the
            // mask bytes.
            rule.set = DefTableRows::hexBytes(job.Get2ndStrToken(token), len);
            rule.mask = DefTableRows::hexBytes(job.Get2ndStrToken(token), len);
            set.rules.append(rule);
        }
        m_adrs.append(set);
    }
    return true;
}

bool CinitLink::MakeInitDataList()
{
    DeleteInitDataList();
    CIniFileJob job(m_path);
    QList<QByteArray> names;
    if (!DefTableRows::readNameList(job, "Init data", names, m_reason))
        return false;
    char row[CIniFileJob::ValueBufferSize];
    char token[CIniFileJob::TokenBufferSize];
    for (const QByteArray &name : names) {
        char prmSize[CIniFileJob::ValueBufferSize];
        int size = 0;
        if (!job.GetSection(name.constData(), nullptr) || !job.GetItem("prmSize", prmSize, -1)
            || !job.GetItem("size", size, -1))
            return m_reason.Fail(job);
        INITDATA set;
        // prmSize holds the item count first; a non-zero second number marks the set as one to
        // send.
        const int items = job.Get1stNumToken(prmSize, DefTableRows::separators());
        set.send = job.Get2ndNumToken2() != 0;

        int rowNo = 0;
        // Items use a variable number of rows. With items 2 and a first item of length 2, that
        // item reads rows 0 and 1 and the next item starts at row 2. The loop ends when the count
        // is reached or the rows run out, whichever comes first.
        while (set.items.size() < items && rowNo < size) {
            if (!DefTableRows::rowText(job, rowNo, row))
                return m_reason.Fail(job);
            INITDATAITEM item;
            // After the masking, only 1 to 255 gets past the zero check, which fits the uchar
            // length.
            const int len = job.Get1stHexToken(row, DefTableRows::separators()) & 0xFF;
            // A length of 0 would never advance through the rows.
            if (len == 0)
                return m_reason.Fail(job.Fault(QStringLiteral("an item of length 0")));
            item.length = uchar(len);
            // Bytes whose continuation row is missing stay 0.
            item.minimum = QByteArray(len, '\0');
            item.maximum = QByteArray(len, '\0');
            item.data = QByteArray(len, '\0');
            item.minimum[0] = char(job.Get2ndHexToken() & 0xFF);
            item.maximum[0] = char(job.Get2ndHexToken() & 0xFF);
            item.data[0] = char(job.Get2ndHexToken() & 0xFF);
            item.assignStyle = short(job.Get2ndNumToken());
            item.dispStyle = short(job.Get2ndNumToken());
            item.name = QByteArray(job.Get2ndStrToken(token));
            // Continuation row rowNo + k supplies byte k of minimum, maximum and data; its first
            // token is read and skipped.
            for (int k = 1; k < len; ++k) {
                if (!DefTableRows::rowText(job, rowNo + k, row))
                    continue;
                job.Get1stStrToken(row, DefTableRows::separators(), token);
                item.minimum[k] = char(job.Get2ndHexToken() & 0xFF);
                item.maximum[k] = char(job.Get2ndHexToken() & 0xFF);
                item.data[k] = char(job.Get2ndHexToken() & 0xFF);
            }
            set.items.append(item);
            // Stepping by the item's length skips the continuation rows that were just read.
            rowNo += len;
        }
        m_data.append(set);
    }
    return true;
}

bool CinitLink::MakeInitDataMapList()
{
    DeleteInitDataMapList();
    CIniFileJob job(m_path);
    QList<QByteArray> names;
    if (!DefTableRows::readNameList(job, "InitDataMapList", names, m_reason))
        return false;
    char row[CIniFileJob::ValueBufferSize];
    for (const QByteArray &name : names) {
        int size = 0;
        if (!job.GetSection(name.constData(), nullptr) || !job.GetItem("size", size, -1))
            return m_reason.Fail(job);
        if (size < 0)
            return m_reason.Fail(job.Fault(QStringLiteral("negative size %1").arg(size)));
        // Keys are kept as text, so a lookup only needs the byte string converted by keyOf.
        QMap<QString, short> map;
        for (int j = 0; j < size; ++j) {
            if (!DefTableRows::rowText(job, j, row))
                return m_reason.Fail(job);
            QString key;
            job.Get1stStrToken(row, DefTableRows::separators(), key);
            const short set = short(job.Get2ndNumToken());
            // When a key appears twice in a section, the set from the first row wins.
            if (!map.contains(key))
                map.insert(key, set);
        }
        m_maps.append(map);
    }
    return true;
}

bool CinitLink::lookupKey(const QByteArray &key, int map, short &set) const
{
    // An out-of-range map index answers false, like a key that is absent from the map.
    if (map < 0 || map >= m_maps.size())
        return false;
    const QMap<QString, short> &m = m_maps[map];
    const auto it = m.constFind(keyOf(reinterpret_cast<const uchar *>(key.constData()), int(key.size())));
    if (it == m.constEnd())
        return false;
    set = it.value();
    return true;
}

bool CinitLink::GetInitDataLinkNum(uchar *bytes, uchar n, int map, short &set)
{
    return lookupKey(QByteArray(reinterpret_cast<const char *>(bytes), n), map, set);
}

bool CinitLink::GetInitAdrs(int i, INITADRS &out)
{
    if (i < 0 || i >= m_adrs.size())
        return false;
    // On a false result, out keeps whatever it held before.
    out = m_adrs[i];
    return true;
}

bool CinitLink::GetInitData(short i, INITDATA &out)
{
    if (i < 0 || i >= m_data.size())
        return false;
    out = m_data[i];
    return true;
}

bool CinitLink::GetLink(CEditorBlk *blocks, short type, uchar *address, uchar *data, uchar n, short link,
                        INITADRS &targets, INITDATA &values)
{
    if (link < 0 || link >= m_links.size())
        return false;
    const INITLINK &l = m_links[link];
    if (!GetInitAdrs(l.adrs, targets))
        return false;
    short set = -1;
    // The first key is the written bytes alone: data 0x01 looks up "01".
    if (!GetInitDataLinkNum(data, n, l.map, set)) {
        // Second key: the byte before the value in block memory, then the
        // written value. The preceding byte is read within the block only.
        if (!blocks || n == 0)
            return false;
        QByteArray stored(256, '\0'); // any group length fits
        // A failed read of the stored block data ends the resolution with false.
        if (!blocks->GetData(type, address, reinterpret_cast<uchar *>(stored.data()), -1))
            return false;
        // The fallback key is stored[0] followed by the written bytes. With stored[0] equal to
        // 0x02 and data 0x01, the key is "0201".
        QByteArray key(1, stored[0]);
        key.append(reinterpret_cast<const char *>(data), n);
        if (!lookupKey(key, l.map, set))
            return false;
    }
    // targets is already filled at this point, so a set index with no initial-data set returns
    // false with targets changed but values not.
    return GetInitData(set, values);
}

// Each Delete call empties one table. The readers call them first, so a reload replaces the old
// rows instead of appending to them.
void CinitLink::DeleteInitAdrsList()
{
    m_adrs.clear();
}

void CinitLink::DeleteInitDataList()
{
    m_data.clear();
}

void CinitLink::DeleteInitDataMapList()
{
    m_maps.clear();
}

void CinitLink::DeleteLinkList()
{
    m_links.clear();
}
