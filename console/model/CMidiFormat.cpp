/*
 * Loads a definition file's table of MIDI message templates and answers lookups on it. MakeList
 * reads the [midi_format] type table, whose rows each hold four template indexes, then each
 * template section named by [midi_format_list], allocating its template bytes here. Lookups go
 * from a type, through its row, to a template, and check both ranges, because a row may point past
 * the templates actually read.
 */
#include "CMidiFormat.h"

#include "CIniFileJob.h"
#include "CMem.h"
#include "DefTableRows_p.h"

#include <cstdio>
#include <cstring>

namespace {

const char kSeparators[] = "\t,";

} // namespace

CMidiFormat::CMidiFormat() = default;

CMidiFormat::~CMidiFormat()
{
    DeleteList();
}

// Keeps only the first reason, so ErrorString names the earliest failure even when later steps
// fail too.
bool CMidiFormat::Fail(const QString &why)
{
    if (m_Error.isEmpty())
        m_Error = why;
    return CIniFileJob::FileJobErr();
}

bool CMidiFormat::MakeList(const QString &path)
{
    // Frees the previous load's template bytes before the lists are reused, so calling MakeList
    // again on the same object does not lose them.
    DeleteList();
    m_TypeList.clear();
    m_Error.clear();
    m_Path = path;

    CIniFileJob job(path);
    if (!job.Opened())
        return Fail(job.MissReason());

    char key[16];
    char value[CIniFileJob::ValueBufferSize];
    int size = 0;

    if (!job.GetSection("midi_format", nullptr) || !job.GetItem("size", size, -1))
        return Fail(job.MissReason());
    // A negative count is refused rather than read as no rows.
    if (size < 0)
        return Fail(job.Fault(QStringLiteral("negative size %1").arg(size)));
    for (int i = 0; i < size; ++i) {
        // Row items are keyed by their decimal index, "0" up to size - 1.
        std::snprintf(key, sizeof key, "%d", i);
        if (!job.GetItem(key, value, -1))
            return Fail(job.MissReason());
        MIDI_TYPE row;
        // The first call starts parsing value and the next three continue it. Errors from all four
        // are checked once afterwards, and each value is narrowed to int8_t, so -1 stays "no
        // template".
        row.format[0] = int8_t(job.Get1stNumToken(value, kSeparators));
        for (int k = 1; k < 4; ++k)
            row.format[k] = int8_t(job.Get2ndNumToken());
        if (job.HasError())
            return Fail(job.ErrorString());
        m_TypeList.append(row);
    }

    QList<QByteArray> names;
    CLoadReason reason;
    if (!DefTableRows::readNameList(job, "midi_format_list", names, reason))
        return Fail(reason.Text());

    for (const QByteArray &name : names) {
        if (!job.GetSection(name.constData(), nullptr))
            return Fail(job.MissReason());
        MIDI_FRMT f;
        int v = 0;
        // Reads a required integer item. On a miss it records the reason through Fail and returns
        // false, which the caller passes on as MakeList's false.
        auto number = [&](const char *item, int &out) {
            if (job.GetItem(item, out, -1))
                return true;
            Fail(job.MissReason());
            return false;
        };
        if (!number("midi_type", v))
            return false;
        f.midi_type = uint8_t(v);

        if (!job.GetItem("midi_format", value, -1))
            return Fail(job.MissReason());
        const int count = job.Get1stNumToken(value, kSeparators);
        char hex[CIniFileJob::TokenBufferSize];
        job.Get2ndStrToken(hex);
        if (job.HasError())
            return Fail(job.ErrorString());
        // The count is stored in int16_t midi_format_size, so anything below 0 or above INT16_MAX
        // is refused before any allocation.
        if (count < 0 || count > INT16_MAX)
            return Fail(job.Fault(QStringLiteral("byte count %1 out of range").arg(count)));
        if (!CMem::NewByte(&f.midi_format, count))
            return Fail(job.Fault(QStringLiteral("out of memory")));
        CMem::SetByte(hex, f.midi_format, count);
        f.midi_format_size = int16_t(count);
        // From here the record owns its bytes: keep it, so DeleteList frees
        // them whether or not the rest of the section reads.
        m_FrmtList.append(f);
        // r stays valid for the rest of this pass, because nothing else is appended to m_FrmtList
        // before the next template.
        MIDI_FRMT &r = m_FrmtList.last();

        if (!number("device_num_pos", v))
            return false;
        r.device_num_pos = int16_t(v);
        if (!number("byte_count_pos", v))
            return false;
        r.byte_count_pos = uint16_t(v);
        if (!number("adrs_pos", v))
            return false;
        r.adrs_pos = int16_t(v);
        if (!job.GetItem("checksum", value, -1))
            return Fail(job.MissReason());
        r.checksum = uint16_t(job.Get1stNumToken(value, kSeparators));
        r.checksum2 = uint8_t(job.Get2ndNumToken());
        if (job.HasError())
            return Fail(job.ErrorString());
        if (!number("header", v))
            return false;
        r.header = v != 0;
        if (!number("adrsLen", v))
            return false;
        r.adrsLen = int16_t(v);
        if (!number("modify_flag", v))
            return false;
        r.modify_flag = v != 0;

        // These four items are optional. When one is absent, its field keeps its MIDI_FRMT
        // default.
        if (job.GetItem("data_pos", v, -1))
            r.data_pos = int16_t(v);
        if (job.GetItem("data_len_status", v, -1))
            r.data_len_status = uint16_t(v);
        if (job.GetItem("data_status", v, -1))
            r.data_status = uint16_t(v);
        if (job.GetItem("data_offset", v, -1))
            r.data_offset = uint16_t(v);
    }
    return true;
}

int CMidiFormat::GetMidiTypeSize() const
{
    return int(m_TypeList.size());
}

int CMidiFormat::GetMidiTypeInfo(int type) const
{
    if (type < 0 || type >= m_TypeList.size())
        return -1;
    const MIDI_TYPE &t = m_TypeList.at(type);
    // Byte k of the result is format[k] taken as an unsigned byte: format {2, -1, 5, 0} gives 0x02
    // | 0xFF << 8 | 0x05 << 16 = 0x0005FF02.
    uint32_t packed = 0;
    for (int k = 0; k < 4; ++k)
        packed |= uint32_t(uint8_t(t.format[k])) << (8 * k);
    return int(packed);
}

int CMidiFormat::GetMidiFrmtIndex(int type, int kind) const
{
    if (type < 0 || type >= m_TypeList.size() || kind < 0 || kind > 3)
        return -1;
    // The int8_t widens with its sign, so a kind without a template answers -1.
    return m_TypeList.at(type).format[kind];
}

int CMidiFormat::GetMidiFrmtSize() const
{
    return int(m_FrmtList.size());
}

MIDI_FRMT CMidiFormat::GetMidiFrmtInfo(int index) const
{
    if (index < 0 || index >= m_FrmtList.size())
        return MIDI_FRMT();
    return m_FrmtList.at(index);
}

int CMidiFormat::GetAdrLen(int type) const
{
    const int t = GetMidiFrmtIndex(type, MIDI_TYPE::PrmChng);
    // A type row may name a template index that was never read, for example after MakeList stopped
    // partway, so the index is checked against the template list too.
    if (t < 0 || t >= m_FrmtList.size())
        return 0;
    return m_FrmtList.at(t).adrsLen;
}

QString CMidiFormat::GetMidiTypeName(int type) const
{
    const int t = GetMidiFrmtIndex(type, MIDI_TYPE::PrmChng);
    if (t < 0 || t >= m_FrmtList.size())
        return QString();
    const MIDI_FRMT &f = m_FrmtList.at(t);
    return CMem::GetByteToStr(f.midi_format, f.midi_format_size, true);
}

void CMidiFormat::DeleteList()
{
    // Copies handed out by GetMidiFrmtInfo point at these same bytes, so they must not be read
    // after this call.
    for (MIDI_FRMT &f : m_FrmtList)
        CMem::DeleteByte(f.midi_format);
    m_FrmtList.clear();
}
