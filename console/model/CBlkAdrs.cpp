/*
 * Reads a definition file's bank block address list into one entry list per record layout, each
 * entry a MIDI type and an address. InitSet must pass the message formats before MakeList, because
 * each address takes the byte length CEditorBlk::AdrLenOf gives for the row's type. The lookups
 * check both indices, and an entry they return points into the stored address, valid until the
 * layouts are cleared.
 */
#include "model/CBlkAdrs.h"

#include "model/CEditorBlk.h"
#include "model/CIniFileJob.h"
#include "model/DefTableRows_p.h"

CBlkAdrs::CBlkAdrs() = default;

CBlkAdrs::~CBlkAdrs()
{
    DeleteList();
}

void CBlkAdrs::InitSet(CMidiFormat *formats)
{
    m_formats = formats;
}

bool CBlkAdrs::MakeList(QString path)
{
    // A map rebuilt in place reads its layouts again from the start.
    DeleteList();
    m_path = path;
    m_reason.Clear();
    CIniFileJob job(path);
    QList<QByteArray> names;
    if (!DefTableRows::readNameList(job, "bank_block_adrs_list", names, m_reason))
        return false;
    char row[CIniFileJob::ValueBufferSize];
    char token[CIniFileJob::TokenBufferSize];
    for (const QByteArray &name : names) {
        int m = 0;
        if (!job.GetSection(name.constData(), nullptr) || !job.GetItem("size", m, -1))
            return m_reason.Fail(job);
        if (m < 0)
            return m_reason.Fail(job.Fault(QStringLiteral("negative size %1").arg(m)));
        QList<Entry> layout;
        for (int j = 0; j < m; ++j) {
            if (!DefTableRows::rowText(job, j, row))
                return m_reason.Fail(job);
            Entry e;
            e.midiType = short(job.Get1stNumToken(row, DefTableRows::separators()));
            // A length of 0 fails the load, and the fault names the type.
            const int n = CEditorBlk::AdrLenOf(m_formats, e.midiType);
            if (n == 0)
                return m_reason.Fail(job.Fault(QStringLiteral("MIDI type %1 has no address").arg(e.midiType)));
            e.address = DefTableRows::hexBytes(job.Get2ndStrToken(token), n);
            layout.append(e);
        }
        m_layouts.append(layout);
    }
    return true;
}

int CBlkAdrs::GetBlkAdrsSize(int layout) const
{
    if (layout < 0 || layout >= m_layouts.size())
        return 0;
    return int(m_layouts[layout].size());
}

LIBVCEDATA_ADRS CBlkAdrs::GetVceDataFileBlk(int layout, int i)
{
    LIBVCEDATA_ADRS out;
    if (layout < 0 || layout >= m_layouts.size() || i < 0 || i >= m_layouts[layout].size()) {
        out.midiType = -1;
        return out;
    }
    Entry &e = m_layouts[layout][i];
    // Non-const data() gives this entry's own buffer, so the pointer stays valid until DeleteList
    // or the next MakeList clears the layouts.
    out.address = reinterpret_cast<uchar *>(e.address.data());
    out.midiType = e.midiType;
    return out;
}

void CBlkAdrs::DeleteList()
{
    m_layouts.clear();
}
