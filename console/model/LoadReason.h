// The first reason a definition table could not be loaded: each table loader
// keeps one, the memory map hands the first of its loaders' on to the one
// place that shows it. The text says where and why, in the form of
// CIniFileJob::Fault ("MERX1_2.tpm [MPart] row 2: range index 3 past the
// block's 1 range").
#pragma once

#include "model/CIniFileJob.h"

#include <QString>

class CLoadReason
{
public:
    void Clear() { m_text.clear(); }
    // Keeps text unless a reason is kept already (later faults follow from
    // the first). Always false, so a loader can return it.
    bool Fail(const QString &text)
    {
        if (m_text.isEmpty())
            m_text = text;
        return false;
    }
    // The reason of the lookup that has just failed.
    bool Fail(const CIniFileJob &job) { return Fail(job.MissReason()); }
    bool IsEmpty() const { return m_text.isEmpty(); }
    const QString &Text() const { return m_text; }

private:
    QString m_text;
};
