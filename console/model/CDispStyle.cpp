#include "model/CDispStyle.h"

#include "model/CEditorBlk.h"
#include "model/CIniFileJob.h"
#include "model/DefTableRows_p.h"
#include "model/IPlugInBoardTable.h"

namespace {

const char kBoardName[] = "PlugInBoardName";
const char kVoiceFileName[] = "PlugInVoiceFileName";

// Writes the key of n value bytes, two upper-case hex digits per byte.
void writeKey(const uchar *data, int n, QChar *out)
{
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < n; ++i) {
        out[2 * i] = QLatin1Char(digits[data[i] >> 4]);
        out[2 * i + 1] = QLatin1Char(digits[data[i] & 0x0F]);
    }
}

QString keyOf(const uchar *data, int n)
{
    QString key(2 * n, Qt::Uninitialized);
    writeKey(data, n, key.data());
    return key;
}

// The last `count` of up to four leading value bytes, right-aligned: a
// parameter shorter than a style's field reads as if padded in front with
// zeros, so nothing past its own bytes is read.
void fieldBytes(const uchar *data, uchar n, int count, uchar *out)
{
    const int have = qMin(int(n), count);
    for (int i = 0; i < count; ++i)
        out[i] = 0;
    for (int i = 0; i < have; ++i)
        out[count - have + i] = data[i];
}

QString number(qint64 v, int width = 0)
{
    // Texts are made as 32-bit arithmetic makes them: wrap, never overflow.
    return QStringLiteral("%1").arg(qint32(quint32(quint64(v))), width);
}

// v / divisor with `decimals` digits, from the integer itself: a float
// cannot hold every 32-bit value, the integer can.
QString decimal(quint32 v, quint32 divisor, int decimals)
{
    return QStringLiteral("%1.%2").arg(v / divisor).arg(v % divisor, decimals, 10, QLatin1Char('0'));
}

} // namespace

void CDispStyle::DeleteList()
{
    m_tables.clear();
    m_boardTable = -1;
}

bool CDispStyle::MakeList(const QString &path, IPlugInBoardTable *boards)
{
    DeleteList();
    m_path = path;
    m_reason.Clear();
    CIniFileJob job(path);
    if (!job.Opened())
        return m_reason.Fail(job);
    return ReadTables(job, false, boards, m_tables, m_boardTable, m_reason);
}

bool CDispStyle::ReadTables(CIniFileJob &job, bool boardFile, IPlugInBoardTable *boards, QList<DSOBJ> &out,
                            int &boardTableIndex, CLoadReason &reason)
{
    QList<QByteArray> names;
    if (!DefTableRows::readNameList(job, "DispStyleList", names, reason))
        return false;
    char row[CIniFileJob::ValueBufferSize];
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray &name = names.at(i);
        if (!job.GetSection(name.constData(), boardFile ? nullptr : "DispStyleList"))
            return reason.Fail(job);
        int width = 0;
        int count = 0;
        if (!job.GetItem("szPrm", width) || !job.GetItem("size", count))
            return reason.Fail(job);
        const int kind = boardFile ? 0 : name == kBoardName ? 1 : name == kVoiceFileName ? 2 : 0;
        if (kind != 0) {
            if (count < 1)
                return reason.Fail(job.Fault(QStringLiteral("a board table needs its first row, size is %1").arg(count),
                                             "size"));
            boardTableIndex = int(out.size());
        }
        DSOBJ table;
        if (count <= 0) {
            out.append(table);
            continue;
        }
        table.name = name;
        table.keyWidth = uchar(width);
        const int rows = kind != 0 ? 1 : count;
        for (int j = 0; j < rows; ++j) {
            if (!DefTableRows::rowText(job, j, row))
                return reason.Fail(job);
            QString key;
            QString value;
            job.Get1stStrToken(row, DefTableRows::separators(), key);
            job.Get2ndStrToken(value);
            if (job.HasError())
                return reason.Fail(job.ErrorString());
            // The rows come in key order as a rule: inserted at the end,
            // each takes no search.
            if (!boardFile || !table.entries.contains(key))
                table.entries.insert(table.entries.cend(), key, value);
        }
        const int boardCount = kind != 0 && boards ? boards->GetPlugInBoardNum() : 0;
        for (int b = 0; b < boardCount; ++b) {
            PLUGIN_BOARD_INFO info;
            if (!boards->GetPlugInBoardInfo(b, &info))
                continue;
            const uchar identity[3] = {info.msb, info.lsb, info.productNo};
            table.entries.insert(keyOf(identity, 3), kind == 1 ? info.name : info.voiceFile);
        }
        out.append(table);
    }
    return true;
}

unsigned CDispStyle::BYTEToDWORD(const uchar *data, uchar n)
{
    unsigned v = 0;
    for (int i = 0; data && i < qMin(int(n), 4); ++i)
        v = v << 8 | data[i];
    return v;
}

bool CDispStyle::GetDispStyle(short style, const uchar *data, uchar n, QString &text, CEditorBlk *blocks) const
{
    if (style <= 99)
        return DispStyleSys(style, data, n, text);
    return DispStyleUser(style, data, n, text, blocks);
}

bool CDispStyle::DispStyleSys(short style, const uchar *data, uchar n, QString &text)
{
    if (!data || n == 0)
        return false;
    const quint32 raw = BYTEToDWORD(data, n);
    const qint64 v = qint32(raw);
    switch (style) {
    case 1:
    case 2: {
        // Four (two) bytes weighted by 16: a 10-bit (7-bit) centred value
        // shown as its distance from the centre, without a sign.
        const int count = style == 1 ? 4 : 2;
        const int centre = style == 1 ? 1024 : 128;
        uchar b[4];
        fieldBytes(data, n, count, b);
        int u = 0;
        for (int i = 0; i < count; ++i)
            u = u * 16 + b[i];
        text = number(u < centre ? centre - u : u - centre);
        return true;
    }
    case 3:
        text = number(data[0] + 1, 3);
        return true;
    case 4:
    case 5:
        text = number(data[0], 3);
        return true;
    case 6:
        text = decimal(raw, 10, 1);
        return true;
    case 7:
        text = decimal(raw, 100, 2);
        return true;
    default:
        break;
    }
    static const struct
    {
        short style;
        qint64 factor;
        qint64 offset;
    } linear[] = {
        {8, 1, -64},         {9, 1, -128},        {10, 1, -256},       {11, 3, -192},  {12, 1, -100},
        {13, 1, -200},       {14, 2, 0},          {15, 3, 0},          {16, 1, 64},    {17, 1, 128},
        {18, 1, 256},        {19, 3, 192},        {20, 1, 100},        {21, 1, 200},   {22, 1, 1},
        {23, -1, 0},         {24, 1, -512},       {25, 1, -1024},      {26, 1, -2048}, {27, 1, -4096},
        {28, 1, -8192},      {29, 1, -16384},     {30, 1, -32768},     {31, 1, -65536}, {33, 1, -262144},
        {34, 1, -524288},    {35, 1, -1048576},   {36, 10, 0},         {37, 100, 0},
    };
    for (const auto &l : linear) {
        if (l.style == style) {
            text = number(l.factor * v + l.offset);
            return true;
        }
    }
    return false; // 0, 32, 38 to 99 and negative styles have no text
}

bool CDispStyle::LookUp(const DSOBJ &table, const uchar *data, uchar n, QString &text)
{
    if (!data && n)
        return false;
    // Asked for every value of a type list: the key is written in place.
    if (table.keyWidth != 0 && n > table.keyWidth) {
        data += n - table.keyWidth;
        n = table.keyWidth;
    }
    QChar written[2 * 255];
    writeKey(data, n, written);
    const QString key = QString::fromRawData(written, 2 * n);
    const auto it = table.entries.constFind(key);
    if (it == table.entries.constEnd())
        return false;
    text = it.value();
    return true;
}

bool CDispStyle::DispStyleUser(short style, const uchar *data, uchar n, QString &text, CEditorBlk *blocks) const
{
    const int i = style - 100;
    if (i >= 0 && i < m_tables.size())
        return LookUp(m_tables.at(i), data, n, text);
    // Beyond the map's tables: the selected board's table style - 500.
    IPlugInBoardTable *boards = blocks ? blocks->GetPlugInBoardBlk() : nullptr;
    if (!boards)
        return false;
    const DSOBJ *table = boards->GetPlugInBoardDispStyle(style - 500);
    return table && LookUp(*table, data, n, text);
}
