/*
 * Loads the bulk transfer tables of a map definition file and answers lookups on them for the
 * transfer engine. MakeList empties every list and resets the timings, then reads the tables in a
 * fixed order and stops at the first required one that fails, leaving the later ones empty; the
 * storage rows and the preset requests are optional and never fail the load. InitSet must hand
 * over the message format first, since each address field takes its byte length from the row's
 * MIDI type. Getters check their indices and answer copies, or empty defaults and false or 0 when
 * out of range.
 */
#include "model/CBulk.h"

#include "model/CIniFileJob.h"
#include "model/CMidiFormat.h"
#include "model/DefTableRows_p.h"

#include <cstdio>
#include <cstdlib>
#include <new>

using DefTableRows::hexBytes;
using DefTableRows::readNameList;
using DefTableRows::readSize;
using DefTableRows::rowText;
using DefTableRows::separators;

namespace {

// The three address fields that follow a row's MIDI type (address, low and
// high, or base, start and end) all take the byte length of that type.
void readAdrsFields(CIniFileJob &job, int n, QByteArray &first, QByteArray &second, QByteArray &third)
{
    // Each Get2ndStrToken continues the tokenizer that the caller's Get1stNumToken started on the
    // row, so the three fields come in row order and leave the tokenizer after the third for the
    // caller's next field.
    char token[512];
    job.Get2ndStrToken(token);
    first = hexBytes(token, n);
    job.Get2ndStrToken(token);
    second = hexBytes(token, n);
    job.Get2ndStrToken(token);
    third = hexBytes(token, n);
}

} // namespace

CBulk::CBulk()
    : QObject(nullptr)
{
    m_progressClock.start();
}

CBulk::~CBulk()
{
    if (m_port)
        m_port->close(this);
    DeleteLists();
}

void CBulk::DeleteLists()
{
    DeleteHeaderList();
    DeleteHooterList();
    DeleteBulkReqList();
    DeleteBulkOutList();
    DeleteBulkOutItemList();
    DeleteBulkOutCurrentVoiceItemList();
    DeleteEditBuffSelPrmChngList();
    DeleteBulkStrageList();
    DeletePresetBulkReqList();
    // The timings and preset settings go back to 0 here because the optional sections only set
    // them when their keys are present; without this, a reload lacking those keys would keep the
    // previous file's values.
    m_timeOut = 0;
    m_reqWaitTime = 0;
    m_editBuffSelMode = 0;
    m_multipleWaitTime = 0;
    m_presetTimeOut = 0;
    m_presetReqWaitTime = 0;
    m_presetFile.clear();
    m_explanationNo = 0;
    m_presetMode = 0;
}

void CBulk::InitSet(IBulkMapOwner *map, CEditorBlk *blk, CVceMem *vceMem, CMidiFormat *format)
{
    m_map = map;
    m_blk = blk;
    m_vceMem = vceMem;
    m_format = format;
}

int CBulk::adrLen(int midiType) const
{
    // 0 when no format is set or the type lies outside its list; some readers reject a length of
    // 0, others then read address fields of that length.
    if (!m_format || midiType < 0 || midiType >= m_format->GetMidiTypeSize())
        return 0;
    return m_format->GetAdrLen(midiType);
}

// Rows: midi type, base, start, end (each address as long as the type's).
BULKADRSINFO CBulk::readRangeRow(CIniFileJob &job, const char *value) const
{
    BULKADRSINFO r;
    // Get1stNumToken starts the tokenizer on value; the address fields and any field the caller
    // reads afterwards (the header flag of a request range) continue from the following token.
    r.midiType = static_cast<short>(job.Get1stNumToken(value, separators()));
    readAdrsFields(job, adrLen(r.midiType), r.base, r.start, r.end);
    return r;
}

bool CBulk::MakeList(const QString &path)
{
    // A map rebuilt in place reads its tables again from the start. The
    // engine itself (its connections, a running transfer) is left alone:
    // receivers stay connected to this same object. The edit buffer goes
    // back to its defaults with the block map, so it no longer holds a
    // stored voice.
    DeleteLists();
    SetEditBufferSource(-1, 0xFFFF, 0);
    m_path = path;
    m_reason.Clear();
    // The && chain stops at the first list that fails, so the lists after it stay empty. The
    // bulk-out list must come before the storage list, which sizes its rows by the number of
    // bulk-out categories.
    return MakeHeaderList() && MakeHooterList() && MakeBulkReqList() && MakeBulkOutList()
        && MakeBulkOutItemList() && MakeBulkOutCurrentVoiceItemList() && MakeEditBuffSelPrmChngList()
        && MakeBulkStrageList() && MakePresetBulkReqList();
}

// Rows: midi type, address, low, high, number position, value.
bool CBulk::readHeaderRows(const char *section, QList<HEADERCTR> &out)
{
    // Each reader opens the file with its own job, so a section read here does not depend on where
    // an earlier reader left off.
    CIniFileJob job(m_path);
    if (!job.Opened() || !job.GetSection(section, nullptr))
        return m_reason.Fail(job);
    int size = 0;
    if (!readSize(job, size, m_reason))
        return false;
    char value[512];
    for (int i = 0; i < size; ++i) {
        if (!rowText(job, i, value))
            return m_reason.Fail(job);
        HEADERCTR row;
        // The type is kept in a signed char, so a value outside -128 to 127 wraps: 200 is stored
        // as -56, adrLen(-56) then gives 0, and the three addresses are read with length 0.
        row.midiType = static_cast<signed char>(job.Get1stNumToken(value, separators()));
        readAdrsFields(job, adrLen(row.midiType), row.adrs, row.low, row.high);
        // Both are cast to unsigned char, so 256 is stored as 0 and 300 as 44.
        row.numPos = static_cast<unsigned char>(job.Get2ndNumToken2());
        row.value = static_cast<unsigned char>(job.Get2ndNumToken2());
        out.append(row);
    }
    return true;
}

bool CBulk::MakeHeaderList()
{
    return readHeaderRows("header", m_headers);
}

bool CBulk::MakeHooterList()
{
    return readHeaderRows("hooter", m_hooters);
}

// The reason comes as a parameter so that the optional preset list can pass one whose faults are
// dropped; time_out and ReqWaitTime are required keys of the list section itself, read before its
// names.
bool CBulk::readReqList(const char *listSection, int &timeOut, int &waitTime, QList<BULKREQ> &out,
                        CLoadReason &reason)
{
    CIniFileJob job(m_path);
    if (!job.Opened() || !job.GetSection(listSection, nullptr))
        return reason.Fail(job);
    if (!job.GetItem("time_out", timeOut) || !job.GetItem("ReqWaitTime", waitTime))
        return reason.Fail(job);
    QList<QByteArray> names;
    if (!readNameList(job, listSection, names, reason))
        return false;
    char value[512];
    char token[512];
    for (const QByteArray &name : names) {
        if (!job.GetSection(name.constData(), nullptr))
            return reason.Fail(job);
        BULKREQ req;
        if (!job.GetItem("name", value))
            return reason.Fail(job);
        job.Get1stStrToken(value, separators(), token);
        req.name = QString::fromLatin1(token);
        if (!job.GetItem("size", value))
            return reason.Fail(job);
        // The size is the first token of the size item; a negative one fails the load, and 0 gives
        // a category with no ranges.
        req.rangeNum = job.Get1stNumToken(value, separators());
        if (req.rangeNum < 0)
            return reason.Fail(job.Fault(QStringLiteral("negative size %1").arg(req.rangeNum)));
        for (int i = 0; i < req.rangeNum; ++i) {
            if (!rowText(job, i, value))
                return reason.Fail(job);
            BULKADRSINFO r = readRangeRow(job, value);
            // The token after the three addresses; any non-zero number marks the range as carrying
            // a header.
            r.header = job.Get2ndNumToken2() != 0;
            req.ranges.append(r);
        }
        out.append(req);
    }
    return true;
}

bool CBulk::MakeBulkReqList()
{
    return readReqList("bulk_req_list", m_timeOut, m_reqWaitTime, m_reqs, m_reason);
}

// Rows: name, item count, then that many item numbers.
bool CBulk::MakeBulkOutList()
{
    CIniFileJob job(m_path);
    if (!job.Opened() || !job.GetSection("bulk_out_list", nullptr))
        return m_reason.Fail(job);
    int size = 0;
    if (!readSize(job, size, m_reason))
        return false;
    char value[512];
    char token[512];
    for (int i = 0; i < size; ++i) {
        if (!rowText(job, i, value))
            return m_reason.Fail(job);
        BULKOUT out;
        job.Get1stStrToken(value, separators(), token);
        out.name = QString::fromLatin1(token);
        out.itemNum = job.Get2ndNumToken2();
        // Bounded to 255 because each item number is stored in a char and read back through
        // unsigned char when an item is looked up: 200 is kept as -56 and found again as 200.
        if (out.itemNum < 0 || out.itemNum > 255)
            return m_reason.Fail(job.Fault(QStringLiteral("item count %1 outside 0 to 255").arg(out.itemNum)));
        for (int k = 0; k < out.itemNum; ++k)
            out.items.append(static_cast<char>(job.Get2ndNumToken2()));
        m_outs.append(out);
    }
    return true;
}

// The keys a bulk-out item section and a current-voice item section share.
bool CBulk::readItemSection(CIniFileJob &job, const char *section, bool withCategory, BULKOUTITEM &item)
{
    if (!job.GetSection(section, nullptr))
        return false;
    char value[512];
    // Each of the two keys holds a MIDI type and the three addresses of that end, all with the
    // type's address length.
    const auto readEnds = [&](const char *key, QByteArray &adrs, QByteArray &low, QByteArray &high, short &type) {
        if (!job.GetItem(key, value))
            return false;
        type = static_cast<short>(job.Get1stNumToken(value, separators()));
        readAdrsFields(job, adrLen(type), adrs, low, high);
        return true;
    };
    if (!readEnds("header", item.headerAdrs, item.headerLow, item.headerHigh, item.headerMidiType)
        || !readEnds("hooter", item.hooterAdrs, item.hooterLow, item.hooterHigh, item.hooterMidiType))
        return false;
    int number = 0;
    if (!job.GetItem("blkSize", number))
        return false;
    item.blkSize = static_cast<short>(number);
    if (withCategory) {
        if (!job.GetItem("LibCateNo", number))
            return false;
        item.LibCateNo = static_cast<short>(number);
    }
    // The key is optional: number starts at 1 and the read is not checked.
    number = 1;
    job.GetItem("BulkControlSend", number);
    item.BulkControlSend = number != 0;
    if (!job.GetItem("size", number))
        return false;
    // The range count is kept in a short, so 0x7FFF bounds it; this fault is recorded here, while
    // the other failures return false for the caller to record.
    if (number < 0 || number > 0x7FFF)
        return m_reason.Fail(job.Fault(QStringLiteral("size %1 outside 0 to 32767").arg(number)));
    item.rangeNum = static_cast<short>(number);
    for (int i = 0; i < item.rangeNum; ++i) {
        if (!rowText(job, i, value))
            return false;
        item.ranges.append(readRangeRow(job, value));
    }
    return true;
}

bool CBulk::MakeBulkOutItemList()
{
    CIniFileJob job(m_path);
    QList<QByteArray> names;
    if (!readNameList(job, "bulk_out_item_list", names, m_reason))
        return false;
    for (const QByteArray &name : names) {
        BULKOUTITEM item;
        if (!readItemSection(job, name.constData(), true, item))
            return m_reason.Fail(job);
        m_outItems.append(item);
    }
    return true;
}

bool CBulk::MakeBulkOutCurrentVoiceItemList()
{
    CIniFileJob job(m_path);
    QList<QByteArray> names;
    if (!readNameList(job, "bulk_out_current_list", names, m_reason))
        return false;
    char value[512];
    for (const QByteArray &name : names) {
        BULKOUTITEM item;
        if (!readItemSection(job, name.constData(), false, item))
            return m_reason.Fail(job);
        // The parameter-change rows share the keys "0".."m-1" with the range
        // rows: they are the second occurrences of those keys.
        int m = 0;
        // The parameter-change rows are optional: a missing key or a count of 0 or less leaves the
        // item without them.
        if (job.GetItem("ParameterChangeSize", m) && m > 0) {
            if (m > 0x7FFF)
                return m_reason.Fail(job.Fault(QStringLiteral("%1 rows, more than 32767").arg(m)));
            item.prmChngNum = static_cast<short>(m);
            for (int i = 0; i < m; ++i) {
                if (!rowText(job, i, value, 1))
                    return m_reason.Fail(job.Fault(QStringLiteral("no parameter-change row (its second occurrence)")));
                item.prmChngRanges.append(readRangeRow(job, value));
            }
        }
        m_currentVoiceItems.append(item);
    }
    return true;
}

// Rows: midi type, address, data byte count, data, number (absent: -1).
bool CBulk::MakeEditBuffSelPrmChngList()
{
    CIniFileJob job(m_path);
    QList<QByteArray> names;
    if (!readNameList(job, "EditBuffSelPrmChngList", names, m_reason))
        return false;
    m_editBuffSelMode = 0;
    // Optional: reset to 0 first, and its read is not checked.
    job.GetItem("mode", m_editBuffSelMode);
    char value[512];
    char token[512];
    for (const QByteArray &name : names) {
        if (!job.GetSection(name.constData(), nullptr))
            return m_reason.Fail(job);
        EDITBUFFSEL sel;
        int size = 0;
        if (!job.GetItem("waitTime", sel.waitTime) || !job.GetItem("size", size))
            return m_reason.Fail(job);
        if (size < 0)
            return m_reason.Fail(job.Fault(QStringLiteral("negative size %1").arg(size)));
        for (int i = 0; i < size; ++i) {
            if (!rowText(job, i, value))
                return m_reason.Fail(job);
            EDITBUFFSEL_DATA d;
            d.midiType = static_cast<short>(job.Get1stNumToken(value, separators()));
            const int n = adrLen(d.midiType);
            // A row needs an address, so a type without an address length fails the load here.
            if (n == 0)
                return m_reason.Fail(job.Fault(QStringLiteral("MIDI type %1 has no address").arg(d.midiType)));
            job.Get2ndStrToken(token);
            d.adrs = hexBytes(token, n);
            // The data field is read as dataNum bytes, the count the row gives; dataNum wraps to 8
            // bits, so 256 reads as 0.
            d.dataNum = static_cast<unsigned char>(job.Get2ndNumToken2());
            job.Get2ndStrToken(token);
            d.data = hexBytes(token, d.dataNum);
            job.Get2ndStrToken(token);
            // An empty fifth token gives -1; any other text goes through atoi, which answers 0 for
            // text that does not start with a number.
            d.number = token[0] ? static_cast<short>(std::atoi(token)) : short(-1);
            sel.entries.append(d);
        }
        m_editBuffSel.append(sel);
    }
    return true;
}

// Optional: one storage header and footer row per bulk-out category; a
// missing section or key leaves the row empty.
bool CBulk::MakeBulkStrageList()
{
    // One default row per bulk-out category, so the storage getters cover every category even when
    // the section or a key is missing; this needs the bulk-out list already read.
    m_strageHeaders = QList<HEADERCTR>(m_outs.size());
    m_strageFooters = QList<HEADERCTR>(m_outs.size());
    CIniFileJob job(m_path);
    if (!job.Opened() || !job.GetSection("multiple_bulk_control", nullptr))
        return true;
    job.GetItem("WaitTime", m_multipleWaitTime);
    char key[32];
    char value[512];
    const auto readRow = [&](const char *format, int i, HEADERCTR &row) {
        // Keys are numbered by category: header0, footer0, header1 and so on.
        std::snprintf(key, sizeof key, format, i);
        if (!job.GetItem(key, value))
            return;
        row.midiType = static_cast<signed char>(job.Get1stNumToken(value, separators()));
        readAdrsFields(job, adrLen(row.midiType), row.adrs, row.low, row.high);
        row.numPos = static_cast<unsigned char>(job.Get2ndNumToken2());
        // Storage rows have no value field; the row ends with the number position.
        row.value = 0;
    };
    for (int i = 0; i < m_outs.size(); ++i) {
        readRow("header%d", i, m_strageHeaders[i]);
        readRow("footer%d", i, m_strageFooters[i]);
    }
    return true;
}

// Optional: the preset voice requests; a missing key ends the reading
// without failing the load.
bool CBulk::MakePresetBulkReqList()
{
    CIniFileJob job(m_path);
    if (!job.Opened() || !job.GetSection("common_info", nullptr))
        return true;
    int mode = 0;
    if (!job.GetItem("preset_mode", mode))
        return true;
    // Any non-zero mode counts as 1; with mode 0 the preset section is not read.
    m_presetMode = mode != 0 ? 1 : 0;
    if (!m_presetMode || !job.GetSection("preset_info", nullptr))
        return true;
    char value[512];
    if (!job.GetItem("preset_file", value))
        return true;
    m_presetFile = QString::fromLatin1(value);
    m_explanationNo = 0;
    job.GetItem("explanation_no", m_explanationNo);
    QList<BULKREQ> reqs;
    int timeOut = 0;
    int waitTime = 0;
    CLoadReason optional; // the list is optional: its faults only leave it out
    // Only a fully read list replaces the preset requests and timings; a failed one leaves them as
    // DeleteLists set them, empty and 0.
    if (readReqList("preset_bulk_req_list", timeOut, waitTime, reqs, optional)) {
        m_presetTimeOut = timeOut;
        m_presetReqWaitTime = waitTime;
        m_presetReqs = reqs;
    }
    return true;
}

void CBulk::DeleteHeaderList() { m_headers.clear(); }
void CBulk::DeleteHooterList() { m_hooters.clear(); }
void CBulk::DeleteBulkReqList() { m_reqs.clear(); }
void CBulk::DeleteBulkOutList() { m_outs.clear(); }
void CBulk::DeleteBulkOutItemList() { m_outItems.clear(); }
void CBulk::DeleteBulkOutCurrentVoiceItemList() { m_currentVoiceItems.clear(); }
void CBulk::DeleteEditBuffSelPrmChngList() { m_editBuffSel.clear(); }

void CBulk::DeleteBulkStrageList()
{
    m_strageHeaders.clear();
    m_strageFooters.clear();
}

void CBulk::DeletePresetBulkReqList() { m_presetReqs.clear(); }

int CBulk::GetBulkOutCategorySize() const
{
    return int(m_outs.size());
}

QString CBulk::GetBulkOutCategoryName(int n) const
{
    return n >= 0 && n < m_outs.size() ? m_outs.at(n).name : QString();
}

bool CBulk::GetBulkOutCategoryInfo(short n, BULKOUT &out) const
{
    if (n < 0 || n >= m_outs.size())
        return false;
    out = m_outs.at(n);
    return true;
}

int CBulk::GetBulkOutItemNum(short n) const
{
    return n >= 0 && n < m_outs.size() ? m_outs.at(n).itemNum : 0;
}

BULKOUTITEM CBulk::GetBulkOutItemInfo(short n, short i) const
{
    BULKOUTITEM item;
    GetBulkOutItemInfo(n, i, item);
    return item;
}

bool CBulk::GetBulkOutItemInfo(short n, short i, BULKOUTITEM &out) const
{
    // Categories -1, -2 and -3 all select the current-voice items, indexed by i directly, not
    // through a category's item numbers.
    if (n == -1 || n == -2 || n == -3) {
        if (i < 0 || i >= m_currentVoiceItems.size())
            return false;
        out = m_currentVoiceItems.at(i);
        return true;
    }
    if (n < 0 || n >= m_outs.size() || i < 0 || i >= m_outs.at(n).items.size())
        return false;
    // Item numbers are stored as char; reading through unsigned char restores 128 to 255.
    const int index = static_cast<unsigned char>(m_outs.at(n).items.at(i));
    // A category may name an item the item list does not have; that answers false.
    if (index >= m_outItems.size())
        return false;
    out = m_outItems.at(index);
    return true;
}

BULKOUTITEM CBulk::GetBulkOutEditBuffItemInfo(short n) const
{
    return n >= 0 && n < m_currentVoiceItems.size() ? m_currentVoiceItems.at(n) : BULKOUTITEM();
}

bool CBulk::IsBulkHeader(short n, short i) const
{
    BULKOUTITEM item;
    return GetBulkOutItemInfo(n, i, item) && item.hasHeader();
}

HEADERCTR CBulk::GetBulkStrageHeaderInfo(int n) const
{
    return n >= 0 && n < m_strageHeaders.size() ? m_strageHeaders.at(n) : HEADERCTR();
}

HEADERCTR CBulk::GetBulkStrageFooterInfo(int n) const
{
    return n >= 0 && n < m_strageFooters.size() ? m_strageFooters.at(n) : HEADERCTR();
}

bool CBulk::IsBulkStrageHeader(int n) const
{
    // A row counts as present only when it has an address; a missing key leaves the address empty.
    return n >= 0 && n < m_strageHeaders.size() && !m_strageHeaders.at(n).adrs.isEmpty();
}

bool CBulk::IsBulkStrageFooter(int n) const
{
    return n >= 0 && n < m_strageFooters.size() && !m_strageFooters.at(n).adrs.isEmpty();
}

int CBulk::GetBulkReqCategorySize() const
{
    return int(m_reqs.size());
}

QString CBulk::GetBulkReqCategoryName(int n) const
{
    return n >= 0 && n < m_reqs.size() ? m_reqs.at(n).name : QString();
}

bool CBulk::NewBULKADRSINFO(BULKADRSINFO **out, short n)
{
    // Negative counts fail; nothrow new answers null instead of throwing, and for n of 0 gives an
    // empty array. The caller owns the array and frees it with delete[].
    if (!out || n < 0)
        return false;
    *out = new (std::nothrow) BULKADRSINFO[n];
    return *out != nullptr;
}

namespace {

// How many addresses lie from low to high, each byte stepping on its own.
int spanCount(const QByteArray &low, const QByteArray &high)
{
    // The product of each byte's span, so low 00 10 to high 00 1F gives 1 x 16 = 16 addresses;
    // bytes past the shorter array are ignored.
    int product = 1;
    const int n = int(std::min(low.size(), high.size()));
    for (int b = 0; b < n; ++b)
        product *= int(static_cast<unsigned char>(high.at(b))) - int(static_cast<unsigned char>(low.at(b))) + 1;
    return product;
}

int requestCount(const BULKREQ &req)
{
    // The total requests of a category: the span from start to end of each range, summed.
    int total = 0;
    for (const BULKADRSINFO &r : req.ranges)
        total += spanCount(r.start, r.end);
    return total;
}

} // namespace

int CBulk::GetBulkReqTotalNum(short category) const
{
    return category >= 0 && category < m_reqs.size() ? requestCount(m_reqs.at(category)) : 0;
}

int CBulk::GetPresetVoiceBulkReqTotalNum(short category) const
{
    return category >= 0 && category < m_presetReqs.size() ? requestCount(m_presetReqs.at(category)) : 0;
}

int CBulk::GetBulkOutNum(short category, short i) const
{
    BULKOUTITEM item;
    if (!GetBulkOutItemInfo(category, i, item))
        return 0;
    // The block size, plus 2 for an item with a header; 0 for an unknown item.
    return item.blkSize + (item.hasHeader() ? 2 : 0);
}

int CBulk::GetBulkOutHdrNum(short category, short i) const
{
    BULKOUTITEM item;
    if (!GetBulkOutItemInfo(category, i, item) || !item.hasHeader())
        return 0;
    // The header span from low to high, cut to a short.
    return static_cast<short>(spanCount(item.headerLow, item.headerHigh));
}

int CBulk::GetBulkOutTotalNum(short category) const
{
    int total = 0;
    // Each item's block count times its header count: an item of blkSize 100 with a header
    // spanning 16 adds 102 x 16 = 1632, and an item without a header adds 0.
    for (short i = 0; i < GetBulkOutItemNum(category); ++i)
        total += GetBulkOutNum(category, i) * GetBulkOutHdrNum(category, i);
    return total;
}

EDITBUFFSEL CBulk::GetEditBuffSelInfo(int n) const
{
    return n >= 0 && n < m_editBuffSel.size() ? m_editBuffSel.at(n) : EDITBUFFSEL();
}

HEADERCTR CBulk::GetHeaderInfo(int n) const
{
    return n >= 0 && n < m_headers.size() ? m_headers.at(n) : HEADERCTR();
}

HEADERCTR CBulk::GetHooterInfo(int n) const
{
    return n >= 0 && n < m_hooters.size() ? m_hooters.at(n) : HEADERCTR();
}

BULKREQ CBulk::GetBulkReqInfo(int n) const
{
    return n >= 0 && n < m_reqs.size() ? m_reqs.at(n) : BULKREQ();
}

BULKREQ CBulk::GetPresetBulkReqInfo(int n) const
{
    return n >= 0 && n < m_presetReqs.size() ? m_presetReqs.at(n) : BULKREQ();
}

void CBulk::SetBulkReqReady(bool ready)
{
    m_reqReady = ready ? 1 : 0;
    // Clearing readiness also resets the receive state, so the next transfer starts with no error,
    // no phase and no last category or voice; setting it keeps the state.
    if (!ready) {
        m_rcvError = 0;
        m_rcvPhase = RcvPhase::NoSet;
        m_repeatedHeader = 0;
        m_pendingChecksumError = 0;
        m_lastCategory = -1;
        m_lastVoice = -1;
    }
}
