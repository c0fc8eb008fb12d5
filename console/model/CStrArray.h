// An array of texts, filled by loaders row by row.
#pragma once

#include "console/console_global.h"

#include <QList>
#include <QString>

class KELVA_CONSOLE_EXPORT CStrArray
{
public:
    CStrArray();
    virtual ~CStrArray();

    // Copy of text i; an empty text when i is out of range.
    virtual QString at(int i) const;
    // Replaces text i when i is below the count; otherwise appends text at the
    // end (the index is not kept: SetAt(10, x) on an empty array makes x text 0).
    virtual void SetAt(int i, const QString &text);

    int count() const { return int(m_Texts.size()); }

private:
    QList<QString> m_Texts;
};
