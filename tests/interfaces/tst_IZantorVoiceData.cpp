/*
 * Checks the vtable layout of IZantorVoiceData, which must have no virtual destructor. Seventeen
 * sampled methods, from loadImportFile at position 1 up to storeEditBufferAs at position 59, must
 * sit at fixed indices so that callers counting positions reach the right entry.
 */
#include "interfaces/IZantorVoiceData.h"

#include "VtableSlot.h"

#include <gtest/gtest.h>

#include <type_traits>

// The asserted layout counts no destructor entries, so positions run straight from loadImportFile
// at position 1, which is slot 0.
static_assert(!std::has_virtual_destructor<IZantorVoiceData>::value, "no virtual destructor");

TEST(InterfaceIZantorVoiceData, FiftyNineSlotsInOrder)
{
    // 1-based positions as the callers count them.
    struct Case { const char *name; std::ptrdiff_t slot; int position; };
    // Each entry pairs a method's measured zero-based slot with its 1-based position. For example,
    // bankName at position 7 must report slot 6.
    const Case cases[] = {
        {"loadImportFile", vtableSlot(&IZantorVoiceData::loadImportFile), 1},
        {"bankName", vtableSlot(&IZantorVoiceData::bankName), 7},
        {"nthDisplayBank", vtableSlot(&IZantorVoiceData::nthDisplayBank), 11},
        {"voiceNameCategory", vtableSlot(&IZantorVoiceData::voiceNameCategory), 13},
        {"storeEditBuffer", vtableSlot(&IZantorVoiceData::storeEditBuffer), 17},
        {"setCompareMode", vtableSlot(&IZantorVoiceData::setCompareMode), 18},
        {"monitorMode", vtableSlot(&IZantorVoiceData::monitorMode), 21},
        {"getEditBufferVoice", vtableSlot(&IZantorVoiceData::getEditBufferVoice), 28},
        {"getCurrDrumKeyChannel", vtableSlot(&IZantorVoiceData::getCurrDrumKeyChannel), 30},
        {"isDocDirty", vtableSlot(&IZantorVoiceData::isDocDirty), 35},
        {"getEditVoiceName", vtableSlot(&IZantorVoiceData::getEditVoiceName), 38},
        {"getCurrentFileName", vtableSlot(&IZantorVoiceData::getCurrentFileName), 43},
        {"setVoiceData", vtableSlot(&IZantorVoiceData::setVoiceData), 45},
        {"NP_closeAllButOneNativeParamsDialog", vtableSlot(&IZantorVoiceData::NP_closeAllButOneNativeParamsDialog), 52},
        {"stopBulkRequest", vtableSlot(&IZantorVoiceData::stopBulkRequest), 57},
        {"voiceNameAndCategory", vtableSlot(&IZantorVoiceData::voiceNameAndCategory), 58},
        {"storeEditBufferAs", vtableSlot(&IZantorVoiceData::storeEditBufferAs), 59},
    };
    // Every case shares one assertion, so streaming the name tells which method moved.
    for (const Case &c : cases)
        EXPECT_EQ(c.slot, c.position - 1) << c.name;
}
