/*
 * Keeps nine static groups of parameter records in a map keyed by group name, and controls whether
 * lookups may see that map. table() builds the map once, on first use. AddRef and initializeLookup
 * publish its address in g_active, while Release at count zero and terminateLookup withdraw it.
 * lookup and reverselookup read g_active once, without the mutex, and walk the null-terminated
 * record arrays. The map and the arrays are static and never freed, so a pointer read just before
 * a withdrawal stays usable; only the count and the stores to g_active go under g_refMutex.
 */
#include "NS_LookupUtility.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {

// The element of a common group is the device address's high and middle byte
// as one number (13824 is 36 00 hex); the parser splits it into element and
// channel. The first "kCommon" record has element 0 of its own.
const NS_LookupUtility::valentry kCommonRecords[] = {
    {"kCommMasterVol", 0, 0, 1},
    {"kCommARPMIDISw", 13824, 17, 1},
    {"kCommARPMIDICh", 13824, 18, 1},
    {"kCommARPType", 13824, 20, 1},
    {"kCommARPSw", 13824, 22, 1},
    {"kCommARPHold", 13824, 23, 1},
    {"kCommARPUnitMulti", 13824, 24, 1},
    {"kCommARPNoteLmtLo", 13824, 25, 1},
    {"kCommARPNoteLmtHi", 13824, 26, 1},
    {"kCommARPVeloLmtLo", 13824, 27, 1},
    {"kCommARPVeloLmtHi", 13824, 28, 1},
    {"kCommARPKeyMode", 13824, 29, 1},
    {"kCommARPVeloMode", 13824, 30, 1},
    {"kCommARPChangeTiming", 13824, 31, 1},
    {"kCommARPQuantValue", 13824, 32, 1},
    {"kCommARPQuantStrength", 13824, 33, 1},
    {"kCommARPVeloRate", 13824, 34, 1},
    {"kCommARPGateRate", 13824, 36, 1},
    {"kCommARPSwing", 13824, 38, 1},
    {"kCommARPSF1Type", 13824, 42, 1},
    {"kCommARPSF2Type", 13824, 44, 1},
    {"kCommARPSF3Type", 13824, 46, 1},
    {"kCommARPSF4Type", 13824, 48, 1},
    {"kCommARPSF5Type", 13824, 50, 1},
    {"kCommARPKnobFunc", 13824, 52, 1},
    {"kCommKnobA", 13824, 62, 1},
    {"kCommKnobB", 13824, 63, 1},
    {"kCommEQLoGain", 13824, 65, 1},
    {"kCommEQLoMidGain", 13824, 66, 1},
    {"kCommEQHiMidGain", 13824, 67, 1},
    {"kCommEQHiGain", 13824, 68, 1},
    {"kCommAssign1", 13824, 69, 1},
    {"kCommAssign2", 13824, 70, 1},
    {"kCommAssign1CtrlNo", 13824, 88, 1},
    {"kCommAssign2CtrlNo", 13824, 89, 1},
    {"kCommBCCtrlNo", 13824, 90, 1},
    {"kCommFC2CtrlNo", 13824, 91, 1},
    {"kCommFC1CtrlNo", 13824, 92, 1},
    {"kCommRBCtrlNo", 13824, 94, 1},
    {"kCommInsertPartSw", 13824, 96, 1},
    {nullptr, 0, 0, 0},
};

// Like kCommon's, this group's elements are above 255, so NamedAddress's parse splits them into
// element and channel. Each group uses a single element value in every record.
const NS_LookupUtility::valentry kCommonReverbRecords[] = {
    {"kRevType", 13825, 0, 1},
    {"kRevParam1", 13825, 2, 1},
    {"kRevParam2", 13825, 4, 1},
    {"kRevParam3", 13825, 6, 1},
    {"kRevParam4", 13825, 8, 1},
    {"kRevParam5", 13825, 10, 1},
    {"kRevParam6", 13825, 12, 1},
    {"kRevParam7", 13825, 14, 1},
    {"kRevParam8", 13825, 16, 1},
    {"kRevParam9", 13825, 18, 1},
    {"kRevParam10", 13825, 20, 1},
    {"kRevParam11", 13825, 22, 1},
    {"kRevParam12", 13825, 24, 1},
    {"kRevParam13", 13825, 26, 1},
    {"kRevParam14", 13825, 28, 1},
    {"kRevParam15", 13825, 30, 1},
    {"kRevParam16", 13825, 32, 1},
    {"kRevReturn", 13825, 34, 1},
    {"kRevPan", 13825, 35, 1},
    {nullptr, 0, 0, 0},
};

const NS_LookupUtility::valentry kCommonChorusRecords[] = {
    {"kChoType", 13826, 0, 1},
    {"kChoParam1", 13826, 2, 1},
    {"kChoParam2", 13826, 4, 1},
    {"kChoParam3", 13826, 6, 1},
    {"kChoParam4", 13826, 8, 1},
    {"kChoParam5", 13826, 10, 1},
    {"kChoParam6", 13826, 12, 1},
    {"kChoParam7", 13826, 14, 1},
    {"kChoParam8", 13826, 16, 1},
    {"kChoParam9", 13826, 18, 1},
    {"kChoParam10", 13826, 20, 1},
    {"kChoParam11", 13826, 22, 1},
    {"kChoParam12", 13826, 24, 1},
    {"kChoParam13", 13826, 26, 1},
    {"kChoParam14", 13826, 28, 1},
    {"kChoParam15", 13826, 30, 1},
    {"kChoParam16", 13826, 32, 1},
    {"kChoReturn", 13826, 34, 1},
    {"kChoPan", 13826, 35, 1},
    {"kChoChoToRev", 13826, 36, 1},
    {nullptr, 0, 0, 0},
};

const NS_LookupUtility::valentry kCommonInsARecords[] = {
    {"kInsAType", 13827, 0, 1},
    {"kInsAParam1", 13827, 2, 1},
    {"kInsAParam2", 13827, 4, 1},
    {"kInsAParam3", 13827, 6, 1},
    {"kInsAParam4", 13827, 8, 1},
    {"kInsAParam5", 13827, 10, 1},
    {"kInsAParam6", 13827, 12, 1},
    {"kInsAParam7", 13827, 14, 1},
    {"kInsAParam8", 13827, 16, 1},
    {"kInsAParam9", 13827, 18, 1},
    {"kInsAParam10", 13827, 20, 1},
    {"kInsAParam11", 13827, 22, 1},
    {"kInsAParam12", 13827, 24, 1},
    {"kInsAParam13", 13827, 26, 1},
    {"kInsAParam14", 13827, 28, 1},
    {"kInsAParam15", 13827, 30, 1},
    {"kInsAParam16", 13827, 32, 1},
    {nullptr, 0, 0, 0},
};

const NS_LookupUtility::valentry kCommonInsBRecords[] = {
    {"kInsBType", 13828, 0, 1},
    {"kInsBParam1", 13828, 2, 1},
    {"kInsBParam2", 13828, 4, 1},
    {"kInsBParam3", 13828, 6, 1},
    {"kInsBParam4", 13828, 8, 1},
    {"kInsBParam5", 13828, 10, 1},
    {"kInsBParam6", 13828, 12, 1},
    {"kInsBParam7", 13828, 14, 1},
    {"kInsBParam8", 13828, 16, 1},
    {"kInsBParam9", 13828, 18, 1},
    {"kInsBParam10", 13828, 20, 1},
    {"kInsBParam11", 13828, 22, 1},
    {"kInsBParam12", 13828, 24, 1},
    {"kInsBParam13", 13828, 26, 1},
    {"kInsBParam14", 13828, 28, 1},
    {"kInsBParam15", 13828, 30, 1},
    {"kInsBParam16", 13828, 32, 1},
    {nullptr, 0, 0, 0},
};

// Params here step by one rather than two. Bands 3 and 4 have no shape record, so params 11 and 15
// do not appear.
const NS_LookupUtility::valentry kCommonEQRecords[] = {
    {"kEQGain1", 13840, 0, 1},
    {"kEQFreq1", 13840, 1, 1},
    {"kEQQ1", 13840, 2, 1},
    {"kEQShape1", 13840, 3, 1},
    {"kEQGain2", 13840, 4, 1},
    {"kEQFreq2", 13840, 5, 1},
    {"kEQQ2", 13840, 6, 1},
    {"kEQShape2", 13840, 7, 1},
    {"kEQGain3", 13840, 8, 1},
    {"kEQFreq3", 13840, 9, 1},
    {"kEQQ3", 13840, 10, 1},
    {"kEQGain4", 13840, 12, 1},
    {"kEQFreq4", 13840, 13, 1},
    {"kEQQ4", 13840, 14, 1},
    {"kEQGain5", 13840, 16, 1},
    {"kEQFreq5", 13840, 17, 1},
    {"kEQQ5", 13840, 18, 1},
    {"kEQShape5", 13840, 19, 1},
    {nullptr, 0, 0, 0},
};

const NS_LookupUtility::valentry kCommonMasterEFRecords[] = {
    {"kMasterEFType", 13841, 0, 1},
    {"kMasterEFParam1", 13841, 2, 1},
    {"kMasterEFParam2", 13841, 4, 1},
    {"kMasterEFParam3", 13841, 6, 1},
    {"kMasterEFParam4", 13841, 8, 1},
    {"kMasterEFParam5", 13841, 10, 1},
    {"kMasterEFParam6", 13841, 12, 1},
    {"kMasterEFParam7", 13841, 14, 1},
    {"kMasterEFParam8", 13841, 16, 1},
    {"kMasterEFParam9", 13841, 18, 1},
    {"kMasterEFParam10", 13841, 20, 1},
    {"kMasterEFParam11", 13841, 22, 1},
    {"kMasterEFParam12", 13841, 24, 1},
    {"kMasterEFParam13", 13841, 26, 1},
    {"kMasterEFParam14", 13841, 28, 1},
    {"kMasterEFParam15", 13841, 30, 1},
    {"kMasterEFParam16", 13841, 32, 1},
    {"kMasterEFSw", 13841, 34, 1},
    {nullptr, 0, 0, 0},
};

// Elements 55, 1 and 2 are at most 255, so parse keeps each as the element and takes the channel
// from the text.
const NS_LookupUtility::valentry kMixPartRecords[] = {
    {"kPartBankSelMSB", 55, 0, 1},
    {"kPartBankSelLSB", 55, 1, 1},
    {"kPartPrgNo", 55, 2, 1},
    {"kPartRcvCh", 55, 3, 1},
    {"kPartPartMode", 55, 4, 1},
    {"kPartVeloLmtLo", 55, 5, 1},
    {"kPartVeloLmtHi", 55, 6, 1},
    {"kPartNoteLmtLo", 55, 7, 1},
    {"kPartNoteLmtHi", 55, 8, 1},
    {"kPartPBRngUp", 55, 9, 1},
    {"kPartPBRngLo", 55, 10, 1},
    {"kPartVeloSnsDepth", 55, 11, 1},
    {"kPartVeloSnsOfst", 55, 12, 1},
    {"kPartVolume", 55, 13, 1},
    {"kPartPan", 55, 14, 1},
    {"kPartDetune", 55, 16, 1},
    {"kPartRevSend", 55, 18, 1},
    {"kPartChoSend", 55, 19, 1},
    {"kPartDryLevel", 55, 21, 1},
    {"kPartNoteShift", 55, 22, 1},
    {"kPartCutoff", 55, 23, 1},
    {"kPartResonance", 55, 24, 1},
    {"kPartPortamentoSw", 55, 26, 1},
    {"kPartPortamentoTime", 55, 27, 1},
    {"kPartPortamentoMode", 55, 28, 1},
    {"kPartRcvSw1", 55, 31, 1},
    {"kPartRcvSw2", 55, 32, 1},
    {"kPartRcvSw3", 55, 33, 1},
    {"kPartAEGDecay2Lvl", 55, 34, 1},
    {"kPartAEGAttackTime", 55, 35, 1},
    {"kPartVoicePanSw", 55, 36, 1},
    {"kPartAEGDecay2Time", 55, 37, 1},
    {"kPartAEGReleaseTime", 55, 38, 1},
    {"kPartFEGDecay2Lvl", 55, 39, 1},
    {"kPartFEGAttackTime", 55, 40, 1},
    {"kPartFEGDecay2Time", 55, 42, 1},
    {"kPartFEGReleaseTime", 55, 43, 1},
    {"kPartFEGDepth", 55, 44, 1},
    {"kPartEQLoFreq", 55, 46, 1},
    {"kPartEQLoGain", 55, 48, 1},
    {"kPartEQMidFreq", 55, 50, 1},
    {"kPartEQMidGain", 55, 52, 1},
    {"kPartEQResonance", 55, 53, 1},
    {"kPartEQHiFreq", 55, 54, 1},
    {"kPartEQHiGain", 55, 56, 1},
    {nullptr, 0, 0, 0},
};

// This group mixes elements 1 and 2, and a record's position is not its param. For example,
// kPartFootCtrl1Sw sits at position 13 with param 18.
const NS_LookupUtility::valentry kEditorSwitchesRecords[] = {
    {"kPartMute", 1, 0, 1},
    {"kPartSolo", 1, 1, 1},
    {"kPartInsert", 1, 2, 1},
    {"kPartArpeggioSw", 2, 1, 1},
    {"kPartControlSw", 2, 2, 1},
    {"kPartBankSw", 2, 3, 1},
    {"kPartProgramSw", 2, 4, 1},
    {"kPartAfterTouchSw", 2, 5, 1},
    {"kPartPitchBendSw", 2, 6, 1},
    {"kPartVolSw", 2, 8, 1},
    {"kPartPanSw", 2, 9, 1},
    {"kPartSustnSw", 2, 11, 1},
    {"kPartModSw", 2, 13, 1},
    {"kPartFootCtrl1Sw", 2, 18, 1},
    {"kPartFootCtrl2Sw", 2, 16, 1},
    {"kPartFootSwitchSw", 2, 17, 1},
    {"kPartBreathSw", 2, 19, 1},
    {"kPartAssign1Sw", 2, 20, 1},
    {"kPartAssign2Sw", 2, 21, 1},
    {"kPartRibbonSw", 2, 22, 1},
    {nullptr, 0, 0, 0},
};
// Pairs a group's name with the first record of its null-terminated array; table() stores both
// pointers as they are.
struct GroupEntry
{
    const char *name;
    const NS_LookupUtility::valentry *records;
};

// The map's keys are the addresses of these literals, but ltstr compares their bytes. A caller's
// own copy of a name therefore still finds its group.
const GroupEntry kGroups[] = {
    {"kCommon", kCommonRecords},
    {"kCommonReverb", kCommonReverbRecords},
    {"kCommonChorus", kCommonChorusRecords},
    {"kCommonInsA", kCommonInsARecords},
    {"kCommonInsB", kCommonInsBRecords},
    {"kCommonEQ", kCommonEQRecords},
    {"kCommonMasterEF", kCommonMasterEFRecords},
    {"kMixPart", kMixPartRecords},
    {"kEditorSwitches", kEditorSwitchesRecords},
};

// Guards g_refCount and every store to g_active. Without it, a Release could withdraw the table
// between another thread's increment and its store in AddRef.
QMutex g_refMutex;
// Counts holders through AddRef and Release only; initializeLookup and terminateLookup leave it
// unchanged.
long g_refCount = 0;
// Written under g_refMutex, read by lock-free lookups on any thread.
std::atomic<const NS_LookupUtility::Table *> g_active{nullptr};

} // namespace

const NS_LookupUtility::Table &NS_LookupUtility::table()
{
    // Runs only on the first call. C++ runs a function-local static's initialiser once even when
    // threads race, and the map then lives until the program ends.
    static const Table t = [] {
        Table m;
        for (const GroupEntry &g : kGroups)
            m.emplace(g.name, g.records);
        return m;
    }();
    return t;
}

long NS_LookupUtility::AddRef()
{
    QMutexLocker lock(&g_refMutex);
    ++g_refCount;
    // Publishes only while nothing is published, which also restores the table after
    // terminateLookup. For example, from count 0 the first AddRef returns 1 and activates the
    // table, and a second returns 2.
    if (!g_active.load())
        g_active.store(&table());
    return g_refCount;
}

long NS_LookupUtility::Release()
{
    QMutexLocker lock(&g_refMutex);
    // An unbalanced release must not drive the count below zero and leave the
    // table inactive for the next holder's AddRef.
    if (g_refCount > 0)
        --g_refCount;
    // Checked even when the count was already zero. From count 2, Release returns 1 with the table
    // still active, then 0 with it withdrawn, and a further Release returns 0 again.
    if (g_refCount == 0)
        g_active.store(nullptr);
    return g_refCount;
}

// Activates the table without counting a holder. Any later Release that ends at zero withdraws it
// again.
const NS_LookupUtility::Table *NS_LookupUtility::initializeLookup()
{
    QMutexLocker lock(&g_refMutex);
    if (!g_active.load())
        g_active.store(&table());
    return g_active.load();
}

// The count stays as it was, so holders that are still counted see failed lookups until AddRef or
// initializeLookup publishes the table again.
void NS_LookupUtility::terminateLookup()
{
    QMutexLocker lock(&g_refMutex);
    g_active.store(nullptr);
}

bool NS_LookupUtility::lookup(element_s &out, const char *group, const char *name)
{
    // A single load serves the whole search. A concurrent Release may withdraw the table
    // meanwhile, but the static map this pointer names stays valid.
    const Table *t = g_active.load();
    if (!t || !group)
        return false;
    // Finds the group by the bytes of its name through ltstr; a null group was already refused,
    // since find would compare through it.
    const auto it = t->find(group);
    if (it == t->end())
        return false;
    for (const valentry *r = it->second; r->name; ++r) {
        // With a null name the first record matches at once. For example, lookup(out, "kCommon",
        // nullptr) gives element 0, param 0 and kind 1 from kCommMasterVol.
        if (!name || std::strcmp(r->name, name) == 0) {
            // Every stored element, up to 13841, fits int16_t unchanged, and every param is below
            // 256, so the mask keeps it whole.
            out.element = int16_t(r->element);
            out.param = uint8_t(r->param & 0xFF);
            out.kind = uint8_t(r->kind);
            return true;
        }
    }
    return false;
}

bool NS_LookupUtility::reverselookup(const element_s &in, QString &group, QString &name)
{
    const Table *t = g_active.load();
    if (!t)
        return false;
    // Groups come in ltstr order, from kCommon first to kMixPart last, so of two groups that both
    // match, the earlier name is tried first.
    for (const auto &g : *t) {
        const valentry *first = g.second;
        // Only a group's first record is compared with in's element and kind. A group whose first
        // record differs is skipped even when its later records would match.
        if (!first->name || int16_t(first->element) != in.element || uint8_t(first->kind) != in.kind)
            continue;
        for (int i = 0; first[i].name; ++i) {
            // Counts positions, not params. For example, element 55, kind 1 and param 16 give
            // kMixPart/kPartRevSend at position 16, not kPartDetune, whose param is 16.
            if (i == in.param) {
                group = QString::fromLatin1(g.first);
                name = QString::fromLatin1(first[i].name);
                return true;
            }
        }
        // The first group that matches decides: a position past the end of its records gives false
        // without trying later groups.
        return false;
    }
    return false;
}
