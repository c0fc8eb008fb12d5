/*
 * Maps a voice parameter group's name to its table of records and looks up single records in those
 * tables. Each table is a static array of (name, element, param, kind) records ended by a record
 * with a null name. kGroups pairs each group name with its table, and group() searches it by name.
 * lookup() builds on group() and copies one record's numbers into the caller's element_s, while
 * groupCount() reports the size of kGroups. All data is constant and held in this unit, so every
 * function only reads it.
 */
#include "service/VoiceParamGroups.h"

#include <cstring>

namespace VoiceParamGroups {

namespace {

using Entry = NS_LookupUtility::valentry;

// The ten name characters share one element code and step the param from 0 to 9, one record per
// character. The closing null-name record is the end marker that lookup's loop stops on. Every
// table below needs one.
const Entry kNormalCommonExtra[] = {
    {"kNrmComVoiceName1", 0x4070, 0, 1},
    {"kNrmComVoiceName2", 0x4070, 1, 1},
    {"kNrmComVoiceName3", 0x4070, 2, 1},
    {"kNrmComVoiceName4", 0x4070, 3, 1},
    {"kNrmComVoiceName5", 0x4070, 4, 1},
    {"kNrmComVoiceName6", 0x4070, 5, 1},
    {"kNrmComVoiceName7", 0x4070, 6, 1},
    {"kNrmComVoiceName8", 0x4070, 7, 1},
    {"kNrmComVoiceName9", 0x4070, 8, 1},
    {"kNrmComVoiceName10", 0x4070, 9, 1},
    {nullptr, 0, 0, 0},
};
const Entry kNormalCommon[] = {
    {"kNrmComVolume", 0x4000, 1, 1},
    {nullptr, 0, 0, 0},
};
const Entry kNormalCommonReverb[] = {
    {"kNrmComReverbSend", 0x4100, 15, 1},
    {nullptr, 0, 0, 0},
};
const Entry kNormalCommonChorus[] = {
    {"kNrmComChorusSend", 0x4100, 16, 1},
    {nullptr, 0, 0, 0},
};
const Entry kNormalCommonInsA[] = {
    {"kNrmComInsAType", 0x4101, 0, 1},
    {nullptr, 0, 0, 0},
};
const Entry kNormalCommonInsB[] = {
    {"kNrmComInsBType", 0x4101, 16, 1},
    {nullptr, 0, 0, 0},
};
const Entry kNormalCommonController[] = {
    {"kNrmComPortamentoSw", 0x4100, 32, 1},
    {"kNrmComPortamentoTime", 0x4100, 33, 1},
    {nullptr, 0, 0, 0},
};
const Entry kNormalCommonLFO[] = {
    {"kNrmComLFOWave", 0x4102, 0, 1},
    {nullptr, 0, 0, 0},
};
const Entry kNormalElement[] = {
    {"kNrmElmAssign", 0x0041, 0, 1},
    {nullptr, 0, 0, 0},
};
const Entry kNormalElementAmplitude[] = {
    {"kNrmElmLevel", 0x4400, 10, 1},
    {nullptr, 0, 0, 0},
};
const Entry kNormalElementPitch[] = {
    {"kNrmElmCoarseTune", 0x4400, 20, 1},
    {nullptr, 0, 0, 0},
};
const Entry kNormalElementFilter[] = {
    {"kNrmElmCutoff", 0x4400, 30, 1},
    {nullptr, 0, 0, 0},
};
const Entry kNormalElementEQ[] = {
    {"kNrmElmEQType", 0x4500, 0, 1},
    {nullptr, 0, 0, 0},
};
const Entry kNormalElementLFO[] = {
    {"kNrmElmLFOWave", 0x4500, 10, 1},
    {nullptr, 0, 0, 0},
};
const Entry kDrumCommonExtra[] = {
    {"kDrmComVoiceName1", 0x4800, 0, 1},
    {"kDrmComVoiceName2", 0x4800, 1, 1},
    {"kDrmComVoiceName3", 0x4800, 2, 1},
    {"kDrmComVoiceName4", 0x4800, 3, 1},
    {"kDrmComVoiceName5", 0x4800, 4, 1},
    {"kDrmComVoiceName6", 0x4800, 5, 1},
    {"kDrmComVoiceName7", 0x4800, 6, 1},
    {"kDrmComVoiceName8", 0x4800, 7, 1},
    {"kDrmComVoiceName9", 0x4800, 8, 1},
    {"kDrmComVoiceName10", 0x4800, 9, 1},
    {nullptr, 0, 0, 0},
};
const Entry kDrumCommon[] = {
    {"kDrmComVolume", 0x4800, 11, 1},
    {nullptr, 0, 0, 0},
};
const Entry kDrumCommonReverb[] = {
    {"kDrmComReverbSend", 0x4800, 15, 1},
    {nullptr, 0, 0, 0},
};
const Entry kDrumCommonChorus[] = {
    {"kDrmComChorusSend", 0x4800, 16, 1},
    {nullptr, 0, 0, 0},
};
const Entry kDrumCommonInsA[] = {
    {"kDrmComInsAType", 0x4900, 0, 1},
    {nullptr, 0, 0, 0},
};
const Entry kDrumCommonInsB[] = {
    {"kDrmComInsBType", 0x4901, 0, 1},
    {nullptr, 0, 0, 0},
};
const Entry kDrumCommonController[] = {
    {"kDrmComPitchBendUp", 0x4800, 36, 1},
    {"kDrmComPitchBendLo", 0x4800, 37, 1},
    {nullptr, 0, 0, 0},
};
const Entry kDrumKey[] = {
    {"kDrmKeyWave", 0x4A00, 0, 1},
    {nullptr, 0, 0, 0},
};
const Entry kDrumKeyAmplitude[] = {
    {"kDrmKeyLevel", 0x4A00, 10, 1},
    {nullptr, 0, 0, 0},
};
const Entry kDrumKeyPitch[] = {
    {"kDrmKeyCoarseTune", 0x4A00, 20, 1},
    {nullptr, 0, 0, 0},
};
const Entry kDrumKeyFilter[] = {
    {"kDrmKeyCutoff", 0x4A00, 30, 1},
    {nullptr, 0, 0, 0},
};
const Entry kDrumKeyEQ[] = {
    {"kDrmKeyEQType", 0x4A00, 40, 1},
    {nullptr, 0, 0, 0},
};
const Entry kPluginCommonExtra[] = {
    {"kPlgComVoiceName1", 0x5000, 0, 1},
    {"kPlgComVoiceName2", 0x5000, 1, 1},
    {"kPlgComVoiceName3", 0x5000, 2, 1},
    {"kPlgComVoiceName4", 0x5000, 3, 1},
    {"kPlgComVoiceName5", 0x5000, 4, 1},
    {"kPlgComVoiceName6", 0x5000, 5, 1},
    {"kPlgComVoiceName7", 0x5000, 6, 1},
    {"kPlgComVoiceName8", 0x5000, 7, 1},
    {"kPlgComVoiceName9", 0x5000, 8, 1},
    {"kPlgComVoiceName10", 0x5000, 9, 1},
    {nullptr, 0, 0, 0},
};
const Entry kPluginCommon[] = {
    {"kPlgComVolume", 0x5000, 11, 1},
    {nullptr, 0, 0, 0},
};
const Entry kPluginCommonReverb[] = {
    {"kPlgComReverbSend", 0x5000, 15, 1},
    {nullptr, 0, 0, 0},
};
const Entry kPluginCommonChorus[] = {
    {"kPlgComChorusSend", 0x5000, 16, 1},
    {nullptr, 0, 0, 0},
};
const Entry kPluginCommonInsA[] = {
    {"kPlgComInsAType", 0x5100, 0, 1},
    {nullptr, 0, 0, 0},
};
const Entry kPluginCommonInsB[] = {
    {"kPlgComInsBType", 0x5101, 0, 1},
    {nullptr, 0, 0, 0},
};
const Entry kPluginCommonController[] = {
    {"kPlgComPortamentoSw", 0x5000, 32, 1},
    {"kPlgComPortamentoTime", 0x5000, 33, 1},
    {nullptr, 0, 0, 0},
};
const Entry kPluginElement[] = {
    {"kPlgElmBoardVoice", 0x5200, 0, 1},
    {nullptr, 0, 0, 0},
};
const Entry kPluginNative[] = {
    {"kPlgNtvPluginBoardType", 0x4C20, 64, 1},
    {nullptr, 0, 0, 0},
};
const Entry kPluginNativeQA[] = {
    {"kPlgNtvQAValue", 0x5200, 16, 1},
    {nullptr, 0, 0, 0},
};
const Entry kPluginNativeQB[] = {
    {"kPlgNtvQBValue", 0x5200, 24, 1},
    {nullptr, 0, 0, 0},
};
const Entry kPluginNativeQC[] = {
    {"kPlgNtvQCValue", 0x5200, 32, 1},
    {nullptr, 0, 0, 0},
};
const Entry kPluginNativeQD[] = {
    {"kPlgNtvQDValue", 0x5200, 40, 1},
    {nullptr, 0, 0, 0},
};
const Entry kPluginNativeQE[] = {
    {"kPlgNtvQEValue", 0x5200, 48, 1},
    {nullptr, 0, 0, 0},
};
const Entry kPluginNativeQF[] = {
    {"kPlgNtvQFValue", 0x5200, 56, 1},
    {nullptr, 0, 0, 0},
};
const Entry kPluginNativeQG[] = {
    {"kPlgNtvQGValue", 0x5200, 64, 1},
    {nullptr, 0, 0, 0},
};
const Entry kNormalAudition[] = {
    {"kNrmAudPlayMode", 0x4100, 17, 1},
    {nullptr, 0, 0, 0},
};
const Entry kDrumAudition[] = {
    {"kDrmAudPlayMode", 0x4800, 17, 1},
    {nullptr, 0, 0, 0},
};
const Entry kPluginAudition[] = {
    {"kPlgAudPlayMode", 0x5000, 17, 1},
    {nullptr, 0, 0, 0},
};

// One row of kGroups. The name is matched with strcmp, so it must be spelt exactly as callers pass
// it.
struct Group
{
    const char *name;
    // Points at a table that ends in a null-name record. The table has no stored count, so that
    // record is the only bound.
    const Entry *entries;
};

// In the order the voice memory lists its groups.
const Group kGroups[] = {
    {"kNormalCommonExtra", kNormalCommonExtra},
    {"kNormalCommon", kNormalCommon},
    {"kNormalCommonReverb", kNormalCommonReverb},
    {"kNormalCommonChorus", kNormalCommonChorus},
    {"kNormalCommonInsA", kNormalCommonInsA},
    {"kNormalCommonInsB", kNormalCommonInsB},
    {"kNormalCommonController", kNormalCommonController},
    {"kNormalCommonLFO", kNormalCommonLFO},
    {"kNormalElement", kNormalElement},
    {"kNormalElementAmplitude", kNormalElementAmplitude},
    {"kNormalElementPitch", kNormalElementPitch},
    {"kNormalElementFilter", kNormalElementFilter},
    {"kNormalElementEQ", kNormalElementEQ},
    {"kNormalElementLFO", kNormalElementLFO},
    {"kDrumCommonExtra", kDrumCommonExtra},
    {"kDrumCommon", kDrumCommon},
    {"kDrumCommonReverb", kDrumCommonReverb},
    {"kDrumCommonChorus", kDrumCommonChorus},
    {"kDrumCommonInsA", kDrumCommonInsA},
    {"kDrumCommonInsB", kDrumCommonInsB},
    {"kDrumCommonController", kDrumCommonController},
    {"kDrumKey", kDrumKey},
    {"kDrumKeyAmplitude", kDrumKeyAmplitude},
    {"kDrumKeyPitch", kDrumKeyPitch},
    {"kDrumKeyFilter", kDrumKeyFilter},
    {"kDrumKeyEQ", kDrumKeyEQ},
    {"kPluginCommonExtra", kPluginCommonExtra},
    {"kPluginCommon", kPluginCommon},
    {"kPluginCommonReverb", kPluginCommonReverb},
    {"kPluginCommonChorus", kPluginCommonChorus},
    {"kPluginCommonInsA", kPluginCommonInsA},
    {"kPluginCommonInsB", kPluginCommonInsB},
    {"kPluginCommonController", kPluginCommonController},
    {"kPluginElement", kPluginElement},
    {"kPluginNative", kPluginNative},
    {"kPluginNativeQA", kPluginNativeQA},
    {"kPluginNativeQB", kPluginNativeQB},
    {"kPluginNativeQC", kPluginNativeQC},
    {"kPluginNativeQD", kPluginNativeQD},
    {"kPluginNativeQE", kPluginNativeQE},
    {"kPluginNativeQF", kPluginNativeQF},
    {"kPluginNativeQG", kPluginNativeQG},
    {"kNormalAudition", kNormalAudition},
    {"kDrumAudition", kDrumAudition},
    {"kPluginAudition", kPluginAudition},
};

} // namespace

// A linear search of kGroups with strcmp, where the first match wins. A null name returns null
// before strcmp is reached, because strcmp with a null pointer is undefined. An unknown name also
// gives null.
const NS_LookupUtility::valentry *group(const char *name)
{
    if (!name)
        return nullptr;
    for (const Group &g : kGroups) {
        if (std::strcmp(g.name, name) == 0)
            return g.entries;
    }
    return nullptr;
}

// out is written only on success; on false the caller's record is left as it was. For a null name
// the group's first record is taken. For example, lookup(out, "kNormalCommonController", nullptr)
// yields element 0x4100, param 32 and kind 1 from kNrmComPortamentoSw.
bool lookup(NS_LookupUtility::element_s &out, const char *groupName, const char *name)
{
    const Entry *entries = group(groupName);
    if (!entries)
        return false;
    // Walks the records until it reaches the null-name end marker. The test `!name ||` makes a
    // null name match the very first record. Names are compared exactly, so a name from another
    // group is not found even when its numbers look alike.
    for (const Entry *e = entries; e->name; ++e) {
        if (!name || std::strcmp(e->name, name) == 0) {
            // The element narrows to int16_t, and param and kind narrow to uint8_t. The largest
            // element code here, 0x5200 (20992), fits in int16_t, and every param (at most 64) and
            // kind fits in a byte. A new record beyond these ranges would be cut short without any
            // warning.
            out.element = int16_t(e->element);
            out.param = uint8_t(e->param);
            out.kind = uint8_t(e->kind);
            return true;
        }
    }
    return false;
}

// The count is taken from the array's size at compile time, so adding or removing a row of kGroups
// changes it by itself. With the 45 rows listed it returns 45.
int groupCount()
{
    return int(sizeof kGroups / sizeof kGroups[0]);
}

} // namespace VoiceParamGroups
