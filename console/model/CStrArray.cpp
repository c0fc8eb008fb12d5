/*
 * Bounds-checked text list: reads out of range give an empty text, and writes out of range append.
 */
#include "CStrArray.h"

CStrArray::CStrArray() = default;

CStrArray::~CStrArray() = default;

QString CStrArray::at(int i) const
{
    if (i < 0 || i >= m_Texts.size())
        return QString();
    return m_Texts.at(i);
}

void CStrArray::SetAt(int i, const QString &text)
{
    if (i >= 0 && i < m_Texts.size())
        m_Texts[i] = text;
    else
        m_Texts.append(text);
}
