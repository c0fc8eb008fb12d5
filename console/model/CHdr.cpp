/*
 * Builds the library header templates: each name listed under LibHdrTplList names a section whose
 * size item gives the row count, and each numbered row is split into the fields of one LIBHDRDATA.
 * Loading stops at the first missing or faulty item with its reason in m_reason, and templates
 * finished before it stay in the list. The getters return 0 or an empty row for any index outside
 * the lists.
 */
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
    m_reason.Clear();
    CIniFileJob job(path);
    QList<QByteArray> names;
    if (!readNameList(job, "LibHdrTplList", names, m_reason))
        return false;
    char value[CIniFileJob::ValueBufferSize];
    char token[CIniFileJob::ValueBufferSize];
    for (const QByteArray &name : names) {
        int rows = 0;
        if (!job.GetSection(name.constData(), nullptr) || !job.GetItem("size", rows))
            return m_reason.Fail(job);
        // Zero rows gives an empty template; a negative count fails the load.
        if (rows < 0)
            return m_reason.Fail(job.Fault(QStringLiteral("negative size %1").arg(rows)));
        LIBHDRINFO tpl;
        for (int j = 0; j < rows; ++j) {
            if (!rowText(job, j, value))
                return m_reason.Fail(job);
            LIBHDRDATA row;
            row.nameFlag = job.Get1stNumToken(value, separators()) != 0;
            row.adrsLen = static_cast<short>(job.Get2ndNumToken2());
            // The length is bounded here because it sizes both address strings read next.
            if (row.adrsLen < 0 || row.adrsLen > 128)
                return m_reason.Fail(job.Fault(QStringLiteral("address length %1 outside 0 to 128").arg(row.adrsLen)));
            row.midiType = static_cast<short>(job.Get2ndNumToken2());
            job.Get2ndStrToken(token);
            row.address = hexBytes(token, row.adrsLen);
            job.Get2ndStrToken(token);
            row.address2 = hexBytes(token, row.adrsLen);
            row.length = static_cast<short>(job.Get2ndNumToken2());
            row.dispStyle = static_cast<short>(job.Get2ndNumToken2());
            // The text is the rest of the row, commas and all.
            job.GetRestOfValue(row.text);
            // Token limits passed in this row are recorded in the job rather than returned, so
            // this one check after all fields fails the row instead of keeping it with empty
            // fields.
            if (job.HasError())
                return m_reason.Fail(job.ErrorString());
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
    // GetHdrNum is 0 for a template index outside the list, so this one test covers both indexes.
    if (row < 0 || row >= GetHdrNum(tpl))
        return LIBHDRDATA();
    return m_templates.at(tpl).rows.at(row);
}

void CHdr::DeleteList()
{
    m_templates.clear();
}
