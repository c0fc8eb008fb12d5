#include "model/CAsgnStyle.h"

#include "model/CIniFileJob.h"
#include "model/DefTableRows_p.h"
#include "model/IPlugInBoardTable.h"

#include <cstring>

namespace {

const char kPlugInBoardType[] = "PlugInBoardType";

// Copies up to four source bytes into a zero-padded work area, so that the
// built-in encodings never read beyond a shorter parameter and may run in
// place.
void takeFour(const uchar *src, uchar n, uchar m[4])
{
    std::memset(m, 0, 4);
    std::memcpy(m, src, n < 4 ? n : 4);
}

// Stores the produced bytes, never more than the parameter has.
void putBytes(uchar *dst, uchar n, const uchar *d, int produced)
{
    const int count = produced < n ? produced : n;
    std::memcpy(dst, d, size_t(count));
}

} // namespace

CAsgnStyle::CAsgnStyle() = default;

CAsgnStyle::~CAsgnStyle()
{
    DeleteList();
}

bool CAsgnStyle::MakeList(QString path, IPlugInBoardTable *boards, bool boardFile)
{
    // A map rebuilt in place reads its styles and tables again from the
    // start.
    DeleteList();
    m_path = path;
    m_reason.Clear();
    // A style naming a table the file does not have is kept: its conversions
    // answer false (tableOf checks the index at every use).
    return MakeAsgnList(path) && MakeAsgnDataList(path, boards, boardFile);
}

bool CAsgnStyle::MakeAsgnList(QString path)
{
    CIniFileJob job(path);
    if (!job.Opened())
        return m_reason.Fail(job);
    int size = 0;
    if (!job.GetSection("AssignStyleList", nullptr) || !job.GetItem("size", size, -1))
        return m_reason.Fail(job);
    // A parameter names its style with a 16-bit number: a longer list
    // could not be used, and its size must not set the allocation below.
    if (size < 0 || size > 0x7FFF)
        return m_reason.Fail(job.Fault(QStringLiteral("size %1 outside 0 to 32767").arg(size)));
    m_styles.clear();
    m_styles.reserve(size);
    char row[512];
    for (int i = 0; i < size; ++i) {
        if (!DefTableRows::rowText(job, i, row))
            return m_reason.Fail(job);
        AS_INFO info;
        info.min = short(job.Get1stNumToken(row, DefTableRows::separators()));
        info.max = short(job.Get2ndNumToken());
        info.table = short(job.Get2ndNumToken());
        m_styles.append(info);
    }
    return true;
}

bool CAsgnStyle::MakeAsgnDataList(QString path, IPlugInBoardTable *boards, bool boardFile)
{
    freeTables();
    CIniFileJob job(path);
    QList<QByteArray> names;
    if (!DefTableRows::readNameList(job, "AssignStyleDataList", names, m_reason))
        return false;
    char row[512];
    for (const QByteArray &name : names) {
        if (!job.GetSection(name.constData(), boardFile ? nullptr : "AssignStyleDataList"))
            return m_reason.Fail(job);
        int width = 0;
        int count = 0;
        if (!job.GetItem("prmSize", width, -1) || !job.GetItem("size", count, -1))
            return m_reason.Fail(job);
        const int rowWidth = width & 0xFF;
        const bool boardTable = !boardFile && name == kPlugInBoardType;
        const int boardCount = boardTable && boards ? boards->GetPlugInBoardNum() : 0;
        // The board table's row 0 comes from the file and board b fills row
        // b + 1, so it needs that first row.
        if (count < 0 || (boardTable && count < 1))
            return m_reason.Fail(job.Fault(QStringLiteral("size %1 below %2").arg(count).arg(boardTable ? 1 : 0)));
        const int rowCount = count + boardCount;
        if (rowCount > 0x7FFF)
            return m_reason.Fail(job.Fault(QStringLiteral("%1 rows, more than 32767").arg(rowCount)));

        AS_DATA table;
        table.rowCount = short(rowCount);
        table.rowWidth = ushort(width);
        const size_t bytes = size_t(rowCount) * size_t(rowWidth);
        table.rows = new uchar[bytes ? bytes : 1]();

        const int fileRows = boardTable ? 1 : rowCount;
        bool ok = true;
        for (int j = 0; j < fileRows && ok; ++j) {
            if (!DefTableRows::rowText(job, j, row)) {
                ok = false;
                break;
            }
            char token[512];
            job.Get1stStrToken(row, DefTableRows::separators(), token);
            const QByteArray value = DefTableRows::hexBytes(token, rowWidth);
            std::memcpy(table.rows + size_t(j) * rowWidth, value.constData(), size_t(rowWidth));
        }
        if (!ok) {
            delete[] table.rows;
            return m_reason.Fail(job);
        }
        for (int b = 0; b < boardCount; ++b) {
            PLUGIN_BOARD_INFO info;
            if (!boards->GetPlugInBoardInfo(b, &info))
                continue;
            const uchar identity[3] = {info.msb, info.lsb, info.productNo};
            std::memcpy(table.rows + size_t(b + 1) * rowWidth, identity, size_t(rowWidth < 3 ? rowWidth : 3));
        }
        m_tables.append(table);
    }
    return true;
}

const AS_INFO *CAsgnStyle::GetStyleInfo(int i) const
{
    if (i < 0 || i >= m_styles.size())
        return nullptr;
    return &m_styles[i];
}

const AS_DATA *CAsgnStyle::GetStyleTable(int i) const
{
    return tableOf(short(i), nullptr);
}

const AS_DATA *CAsgnStyle::tableOf(short index, const AS_INFO **info) const
{
    if (index < 0 || index >= m_styles.size())
        return nullptr;
    const AS_INFO &s = m_styles[index];
    if (s.table < 0 || s.table >= m_tables.size())
        return nullptr;
    if (info)
        *info = &s;
    return &m_tables[s.table];
}

bool CAsgnStyle::MidiToData(short style, uchar *midi, uchar *data, uchar n)
{
    if (style <= 99)
        return MIDIToDataSys(style, midi, data, n);
    return MIDIToDataUser(short(style - 100), midi, data, n);
}

bool CAsgnStyle::DataToMidi(short style, uchar *data, uchar *midi, uchar n)
{
    if (style <= 99)
        return DataToMIDISys(style, data, midi, n);
    return DataToMIDIUser(short(style - 100), data, midi, n);
}

bool CAsgnStyle::tableMinMax(short style, bool max, uchar *data, uchar n) const
{
    const AS_INFO *info = nullptr;
    if (!tableOf(short(style - 100), &info))
        return false;
    const int value = max ? info->max : info->min; // sign-extended
    IntToByte(unsigned(value), data, n);
    return true;
}

bool CAsgnStyle::MidiToDataMin(short style, uchar *midiMin, uchar *data, uchar n)
{
    if (style <= 99)
        return MIDIToDataSys(style, midiMin, data, n);
    return tableMinMax(style, false, data, n);
}

bool CAsgnStyle::MidiToDataMax(short style, uchar *midiMax, uchar *data, uchar n)
{
    if (style <= 99)
        return MIDIToDataSys(style, midiMax, data, n);
    return tableMinMax(style, true, data, n);
}

bool CAsgnStyle::MIDIToDataSys(short style, uchar *src, uchar *dst, uchar n)
{
    uchar m[4];
    uchar d[4] = {0, 0, 0, 0};
    takeFour(src, n, m);
    switch (style) {
    case 1:
        d[0] = uchar((m[0] & 0x0F) << 4 | (m[1] & 0x0F));
        d[1] = uchar((m[2] & 0x0F) << 4 | (m[3] & 0x0F));
        putBytes(dst, n, d, 2);
        return true;
    case 2:
        d[0] = uchar((m[0] & 0x0F) << 4 | (m[1] & 0x0F));
        putBytes(dst, n, d, 1);
        return true;
    case 3: {
        const unsigned v = ((unsigned(m[0]) << 7) | m[1]) & 0x3FF;
        d[0] = uchar(v >> 7);
        d[1] = uchar(v & 0x7F);
        putBytes(dst, n, d, 2);
        return true;
    }
    case 4: {
        const unsigned v = (unsigned(m[0]) << 7) | m[1];
        d[0] = uchar((v >> 8) & 0x3F);
        d[1] = uchar(v & 0xFF);
        putBytes(dst, n, d, 2);
        return true;
    }
    case 5:
        for (int i = 0; i < n; ++i)
            dst[i] = uchar(src[i] & 0x7F);
        return true;
    case 6: {
        // In place is safe: byte i is written after bytes 2i and 2i + 1,
        // which lie at or after it, were read.
        for (int i = 0; i < n / 2; ++i)
            dst[i] = uchar((src[2 * i] & 0x0F) << 4 | (src[2 * i + 1] & 0x0F));
        return true;
    }
    case 7: {
        const unsigned v = unsigned(m[0] & 0x7F) << 14 | unsigned(m[1] & 0x7F) << 7 | (m[2] & 0x7F);
        d[0] = uchar(v >> 16);
        d[1] = uchar(v >> 8);
        d[2] = uchar(v);
        putBytes(dst, n, d, 3);
        return true;
    }
    case 8: {
        const unsigned v = unsigned(m[0] & 0x7F) << 21 | unsigned(m[1] & 0x7F) << 14
            | unsigned(m[2] & 0x7F) << 7 | (m[3] & 0x7F);
        d[0] = uchar(v >> 24);
        d[1] = uchar(v >> 16);
        d[2] = uchar(v >> 8);
        d[3] = uchar(v);
        putBytes(dst, n, d, 4);
        return true;
    }
    default:
        if (dst != src)
            std::memmove(dst, src, n);
        return true;
    }
}

bool CAsgnStyle::DataToMIDISys(short style, uchar *src, uchar *dst, uchar n)
{
    uchar d[4];
    uchar m[4] = {0, 0, 0, 0};
    takeFour(src, n, d);
    switch (style) {
    case 1:
        m[0] = uchar(d[0] >> 4);
        m[1] = uchar(d[0] & 0x0F);
        m[2] = uchar(d[1] >> 4);
        m[3] = uchar(d[1] & 0x0F);
        putBytes(dst, n, m, 4);
        return true;
    case 2:
        m[0] = uchar(d[0] >> 4);
        m[1] = uchar(d[0] & 0x0F);
        putBytes(dst, n, m, 2);
        return true;
    case 3: {
        const unsigned v = ((unsigned(d[0]) << 7) | d[1]) & 0x3FF;
        m[0] = uchar(v >> 7);
        m[1] = uchar(v & 0x7F);
        putBytes(dst, n, m, 2);
        return true;
    }
    case 4: {
        const unsigned v = (unsigned(d[0]) << 8) | d[1];
        m[0] = uchar((v >> 7) & 0x7F);
        m[1] = uchar(v & 0x7F);
        putBytes(dst, n, m, 2);
        return true;
    }
    case 5:
        for (int i = 0; i < n; ++i)
            dst[i] = uchar(src[i] & 0x7F);
        return true;
    case 7: {
        const unsigned v = unsigned(d[0]) << 16 | unsigned(d[1]) << 8 | d[2];
        m[0] = uchar((v >> 14) & 0x7F);
        m[1] = uchar((v >> 7) & 0x7F);
        m[2] = uchar(v & 0x7F);
        putBytes(dst, n, m, 3);
        return true;
    }
    case 8: {
        const unsigned v = unsigned(d[0]) << 24 | unsigned(d[1]) << 16 | unsigned(d[2]) << 8 | d[3];
        m[0] = uchar((v >> 21) & 0x7F);
        m[1] = uchar((v >> 14) & 0x7F);
        m[2] = uchar((v >> 7) & 0x7F);
        m[3] = uchar(v & 0x7F);
        putBytes(dst, n, m, 4);
        return true;
    }
    default:
        // Style 6 has no defined spreading into nibbles: its bytes pass
        // unchanged, like every style without an encoding.
        if (dst != src)
            std::memmove(dst, src, n);
        return true;
    }
}

bool CAsgnStyle::DataToMIDIUser(short index, uchar *src, uchar *dst, uchar n)
{
    const AS_DATA *t = tableOf(index, nullptr);
    if (!t)
        return false;
    const unsigned w = t->rowWidth & 0xFF;
    const unsigned v = ByteToUInt(src, n);
    if (t->rowCount <= 0 || v >= unsigned(t->rowCount))
        return false;
    const uchar *row = t->rows + size_t(v) * w;
    if (n <= w) {
        std::memmove(dst, row + w - n, n);
    } else {
        std::memset(dst, 0, n);
        std::memcpy(dst + n - w, row, w);
    }
    return true;
}

bool CAsgnStyle::MIDIToDataUser(short index, uchar *src, uchar *dst, uchar n)
{
    const AS_DATA *t = tableOf(index, nullptr);
    if (!t)
        return false;
    const unsigned w = t->rowWidth & 0xFF;
    // A row matches the MIDI bytes that DataToMIDIUser makes of it: its last
    // n bytes for a parameter no wider than the row, the row right-aligned
    // after zeros for a wider one. So the lookup never leaves the table and
    // both directions stay inverses whatever the parameter's width.
    for (int i = 0; i < t->rowCount; ++i) {
        const uchar *row = t->rows + size_t(i) * w;
        bool equal;
        if (n <= w) {
            equal = std::memcmp(src, row + w - n, n) == 0;
        } else {
            equal = std::memcmp(src + n - w, row, w) == 0;
            for (unsigned k = 0; equal && k < n - w; ++k)
                equal = src[k] == 0;
        }
        if (equal) {
            IntToByte(unsigned(i), dst, n);
            return true;
        }
    }
    return false;
}

unsigned CAsgnStyle::ByteToUInt(uchar *bytes, uchar n)
{
    // Only the last four bytes fit the 32-bit result; a value with any
    // higher byte set does not fit and reads as the largest number.
    unsigned v = 0;
    for (int i = 0; i < n; ++i) {
        if (i < n - 4) {
            if (bytes[i])
                return 0xFFFFFFFFu;
            continue;
        }
        v = (v << 8) | bytes[i];
    }
    return v;
}

void CAsgnStyle::IntToByte(unsigned value, uchar *out, uchar n)
{
    for (int i = n - 1, shift = 0; i >= 0; --i, shift += 8)
        out[i] = shift < 32 ? uchar(value >> shift) : 0;
}

void CAsgnStyle::freeTables()
{
    for (AS_DATA &t : m_tables) {
        delete[] t.rows;
        t.rows = nullptr;
    }
    m_tables.clear();
}

void CAsgnStyle::DeleteList()
{
    freeTables();
    m_styles.clear();
}
