// The service's table of symbolic parameter names (nine groups, 214
// records), as the device addresses they stand for. The data folder must
// hold a parameter for every one of them.
#pragma once

#include <QList>
#include <QPair>

namespace datatest {

// One symbolic name with the device address it stands for: element packs the high and middle
// address bytes, and param is the low byte.
struct Symbol {
    int element; // device address high and middle byte; 55 = part block
    int param;
    const char *name;
};

inline QList<Symbol> symbols()
{
    QList<Symbol> s;
    // 0x3600 is high byte 0x36 with middle byte 0x00.
    const int common = 0x3600;
    s << Symbol{0, 0, "kCommMasterVol"};
    const QList<QPair<int, const char *>> commons = {
        {17, "kCommARPMIDISw"}, {18, "kCommARPMIDICh"}, {20, "kCommARPType"}, {22, "kCommARPSw"},
        {23, "kCommARPHold"}, {24, "kCommARPUnitMulti"}, {25, "kCommARPNoteLmtLo"},
        {26, "kCommARPNoteLmtHi"}, {27, "kCommARPVeloLmtLo"}, {28, "kCommARPVeloLmtHi"},
        {29, "kCommARPKeyMode"}, {30, "kCommARPVeloMode"}, {31, "kCommARPChangeTiming"},
        {32, "kCommARPQuantValue"}, {33, "kCommARPQuantStrength"}, {34, "kCommARPVeloRate"},
        {36, "kCommARPGateRate"}, {38, "kCommARPSwing"}, {42, "kCommARPSF1Type"},
        {44, "kCommARPSF2Type"}, {46, "kCommARPSF3Type"}, {48, "kCommARPSF4Type"},
        {50, "kCommARPSF5Type"}, {52, "kCommARPKnobFunc"}, {62, "kCommKnobA"}, {63, "kCommKnobB"},
        {65, "kCommEQLoGain"}, {66, "kCommEQLoMidGain"}, {67, "kCommEQHiMidGain"},
        {68, "kCommEQHiGain"}, {69, "kCommAssign1"}, {70, "kCommAssign2"},
        {88, "kCommAssign1CtrlNo"}, {89, "kCommAssign2CtrlNo"}, {90, "kCommBCCtrlNo"},
        {91, "kCommFC2CtrlNo"}, {92, "kCommFC1CtrlNo"}, {94, "kCommRBCtrlNo"},
        {96, "kCommInsertPartSw"}};
    for (const auto &c : commons)
        s << Symbol{common, c.first, c.second};
    // Adds 17 records for one effect: the type at param 0 and one shared name at the even params 2
    // to 32. For example, element 0x3601 gets params 0, 2, 4 through 32.
    const auto effect = [&s](int element, const char *type, const char *param) {
        s << Symbol{element, 0, type};
        for (int n = 1; n <= 16; ++n)
            s << Symbol{element, 2 * n, param};
    };
    effect(0x3601, "kRevType", "kRevParamN");
    s << Symbol{0x3601, 34, "kRevReturn"} << Symbol{0x3601, 35, "kRevPan"};
    effect(0x3602, "kChoType", "kChoParamN");
    s << Symbol{0x3602, 34, "kChoReturn"} << Symbol{0x3602, 35, "kChoPan"}
      << Symbol{0x3602, 36, "kChoChoToRev"};
    effect(0x3603, "kInsAType", "kInsAParamN");
    effect(0x3604, "kInsBType", "kInsBParamN");
    // 18 EQ records; params 11 and 15 are absent.
    for (int p : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 16, 17, 18, 19})
        s << Symbol{0x3610, p, "kEQ"};
    effect(0x3611, "kMasterEFType", "kMasterEFParamN");
    s << Symbol{0x3611, 34, "kMasterEFSw"};
    // 45 part parameters under element 55, which the tests expand to one address per part.
    for (int p : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 19, 21, 22, 23, 24,
                  26, 27, 28, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 42, 43, 44, 46, 48, 50,
                  52, 53, 54, 56})
        s << Symbol{55, p, "kMixPart"};
    // 194 records in all: 40 common, 85 from the five effect calls, 6 extra effect records, 18 EQ
    // and 45 part.
    return s;
}

// Part switches of element 2 (bit s % 8 of 37 pp 1F + s / 8).
inline const int kPartSwitches[] = {1, 2, 3, 4, 5, 6, 8, 9, 11, 13, 18, 16, 17, 19, 20, 21, 22};


} // namespace datatest
