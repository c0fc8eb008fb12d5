// Library header templates of a memory map: for each template, the rows that
// say how one item of a library voice entry is shown (row 0 is the voice
// name). Read once from [LibHdrTplList] of the map's definition file.
#pragma once

#include "console/console_global.h"

#include "model/LoadReason.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct LIBHDRDATA
{
    bool nameFlag = false;     // the item is text stored in the voice
    short adrsLen = 0;         // bytes of the two byte strings below
    short midiType = 0;        // converts the stored value
    QByteArray address;
    QByteArray address2;       // kept as read, not used
    short length = 0;          // characters of a name, or bytes of a number
    short dispStyle = 0;
    QByteArray text;           // kept as read, not used
};

struct LIBHDRINFO
{
    QList<LIBHDRDATA> rows;
};

class KELVA_CONSOLE_EXPORT CHdr
{
public:
    CHdr() = default;
    virtual ~CHdr();

    // Load thread. False at the first missing section or row; ErrorString()
    // then says where and why.
    bool MakeList(const QString &path);
    QString ErrorString() const { return m_reason.Text(); }
    // Rows of a template; 0 for a template index outside the list.
    int GetHdrNum(int tpl) const;
    // Copy of a row; an empty row for indexes outside the lists.
    LIBHDRDATA GetHdrData(int tpl, int row) const;
    int GetTemplateNum() const { return int(m_templates.size()); }
    void DeleteList();

private:
    QList<LIBHDRINFO> m_templates;
    QString m_path;
    CLoadReason m_reason;
};
