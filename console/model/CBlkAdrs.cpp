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
    CIniFileJob job(path);
    if (!job.Opened())
        return job.FileJobErr();
    int size = 0;
    if (!job.GetSection("bank_block_adrs_list", nullptr) || !job.GetItem("size", size, -1) || size < 0)
        return job.FileJobErr();
    char row[CIniFileJob::ValueBufferSize];
    char token[CIniFileJob::TokenBufferSize];
    QList<QByteArray> names;
    for (int i = 0; i < size; ++i) {
        if (!DefTableRows::rowText(job, i, row))
            return job.FileJobErr();
        job.Get1stStrToken(row, DefTableRows::separators(), token);
        token[CIniFileJob::MaxNameLength] = '\0';
        names.append(QByteArray(token));
    }
    for (const QByteArray &name : names) {
        int m = 0;
        if (!job.GetSection(name.constData(), nullptr) || !job.GetItem("size", m, -1) || m < 0)
            return job.FileJobErr();
        QList<Entry> layout;
        for (int j = 0; j < m; ++j) {
            if (!DefTableRows::rowText(job, j, row))
                return job.FileJobErr();
            Entry e;
            e.midiType = short(job.Get1stNumToken(row, DefTableRows::separators()));
            const int n = CEditorBlk::AdrLenOf(m_formats, e.midiType);
            if (n == 0)
                return job.FileJobErr();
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
    out.address = reinterpret_cast<uchar *>(e.address.data());
    out.midiType = e.midiType;
    return out;
}

void CBlkAdrs::DeleteList()
{
    m_layouts.clear();
}
