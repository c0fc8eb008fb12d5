// Special parameter rules of a memory map: constraints between parameters
// that links cannot express, checked after every write. The one kind that
// acts is the arpeggio switch rule (function type 100): of the parts whose
// switches are on, those whose compared parameters differ may not stay on
// together.
//
// Threading: read once by the map's load; checked inside the map's write,
// under the parameter memory's lock.
#pragma once

#include "console/console_global.h"

#include "model/CCopyPrmInfo.h"

#include <QList>
#include <QString>

class CMidiFormat;
class ISpecialPrmOwner;
class CIniFileJob;

struct SPECIAL_PRM_DATA
{
    int funcType = 0;
    QList<PRM_ADDRESS> first;  // one entry per part: the switch
    QList<PRM_ADDRESS> second; // the compared parameter of the same part
};

class KELVA_CONSOLE_EXPORT CSpecialPrmInfo
{
public:
    static constexpr int ArpeggioSwitch = 100;

    CSpecialPrmInfo() = default;
    virtual ~CSpecialPrmInfo() = default;

    CSpecialPrmInfo(const CSpecialPrmInfo &) = delete;
    CSpecialPrmInfo &operator=(const CSpecialPrmInfo &) = delete;

    void InitSet(CMidiFormat *formats, ISpecialPrmOwner *map);
    // Load thread. False only when the file cannot be read; a faulty rule
    // section, one that would bring the entries of all sections together
    // past their bound, and a section's second naming in the list are left
    // out (SkipReason() says which and why, for the first of them).
    bool MakeList(const QString &path);
    QString SkipReason() const { return m_skipped.Text(); }
    int GetRuleCount() const { return int(m_rules.size()); }
    const SPECIAL_PRM_DATA *GetRule(int i) const { return i >= 0 && i < m_rules.size() ? &m_rules[i] : nullptr; }

    // After a write of (type, address): the first rule that holds the
    // parameter decides; true when it changed a value. Changed values change
    // in the current data only (no message) and are queued as changed.
    bool CheckSpParam(int type, const uchar *address, int length);
    bool CheckSpParam(const SPECIAL_PRM_DATA &rule, int list, int index, int length);
    bool CheckArpSw(const SPECIAL_PRM_DATA &rule, int list, int index, int length);

    void DeleteList()
    {
        m_rules.clear();
        m_entries = 0;
    }

private:
    void ReadParamList(CIniFileJob &job, const QByteArray &section);
    // The first byte of a parameter's current value, or -1.
    int firstByte(const PRM_ADDRESS &p, uchar *&position);
    void clearSwitch(const PRM_ADDRESS &p, uchar *position);

    CMidiFormat *m_formats = nullptr;
    ISpecialPrmOwner *m_map = nullptr;
    QString m_path;
    QList<SPECIAL_PRM_DATA> m_rules;
    // Entries (address pairs) of the rules read so far.
    int m_entries = 0;
    CLoadReason m_skipped;
};
