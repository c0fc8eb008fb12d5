#include "model/CHdr.h"

#include "model/CIniFileJob.h"
#include "model/DefTableRows_p.h"

using DefTableRows::hexBytes;
using DefTableRows::readNameList;
using DefTableRows::rowText;
using DefTableRows::separators;

CHdr::~CHdr()
{
    DeleteList();
}

bool CHdr::MakeList(const QString &path)
{
    // A map rebuilt in place reads its templates again from the start.
    DeleteList();
    m_path = path;
    CIniFileJob job(path);
    QList<QByteArray> names;
    if (!job.Opened() || !readNameList(job, "LibHdrTplList", names))
        return job.FileJobErr();
    char value[CIniFileJob::ValueBufferSize];
    char token[CIniFileJob::ValueBufferSize];
    for (const QByteArray &name : names) {
        int rows = 0;
        if (!job.GetSection(name.constData(), nullptr) || !job.GetItem("size", rows) || rows < 0)
            return job.FileJobErr();
        LIBHDRINFO tpl;
        for (int j = 0; j < rows; ++j) {
            if (!rowText(job, j, value))
                return job.FileJobErr();
            LIBHDRDATA row;
            row.nameFlag = job.Get1stNumToken(value, separators()) != 0;
            row.adrsLen = static_cast<short>(job.Get2ndNumToken2());
            if (row.adrsLen < 0 || row.adrsLen > 128)
                return job.FileJobErr();
            row.midiType = static_cast<short>(job.Get2ndNumToken2());
            job.Get2ndStrToken(token);
            row.address = hexBytes(token, row.adrsLen);
            job.Get2ndStrToken(token);
            row.address2 = hexBytes(token, row.adrsLen);
            row.length = static_cast<short>(job.Get2ndNumToken2());
            row.dispStyle = static_cast<short>(job.Get2ndNumToken2());
            job.Get2ndStrToken(token);
            row.text = QByteArray(token);
            tpl.rows.append(row);
        }
        m_templates.append(tpl);
    }
    return true;
}

int CHdr::GetHdrNum(int tpl) const
{
    return tpl >= 0 && tpl < m_templates.size() ? int(m_templates.at(tpl).rows.size()) : 0;
}

LIBHDRDATA CHdr::GetHdrData(int tpl, int row) const
{
    if (row < 0 || row >= GetHdrNum(tpl))
        return LIBHDRDATA();
    return m_templates.at(tpl).rows.at(row);
}

void CHdr::DeleteList()
{
    m_templates.clear();
}
