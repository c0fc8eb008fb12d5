// IMemAPI first, alone: the header compiles on its own. Every library calls
// the service through the table by position, so each operation keeps its slot.
#include "interfaces/IMemAPI.h"

#include "VtableSlot.h"

#include <gtest/gtest.h>

#include <type_traits>

// The destructor takes the slot after MAPI_uiEvent; implementations are
// deleted by their last Release only.
static_assert(std::has_virtual_destructor<IMemAPI>::value, "the destructor follows the operations");
// is_abstract holds only while some operation stays pure, so IMemAPI itself can never be
// instantiated; implementations derive from it.
static_assert(std::is_abstract<IMemAPI>::value, "an interface");

// Each case pairs the slot read from the member function pointer with the position callers use.
// The 92 operations fill slots 0 to 91, starting with QueryInterface, AddRef and Release, and the
// destructor's entries follow them.
TEST(InterfaceIMemAPI, NinetyThreeSlotsInOrder)
{
    // Slot numbers as the callers count them, from 0.
    struct Case
    {
        // The name is streamed with a failed comparison, so the report says which operation moved.
        const char *name;
        // Computed by vtableSlot; -1 for a non-virtual member, which matches no position.
        std::ptrdiff_t slot;
        // The position callers use to reach the operation, counted from 0.
        int position;
    };
    // Entries follow declaration order. An operation inserted anywhere before MAPI_uiEvent shifts
    // every later slot by one, so each later case fails, for example MAPI_uiEvent reading 92
    // instead of 91.
    const Case cases[] = {
        {"QueryInterface", vtableSlot(&IMemAPI::QueryInterface), 0},
        {"AddRef", vtableSlot(&IMemAPI::AddRef), 1},
        {"Release", vtableSlot(&IMemAPI::Release), 2},
        {"MAPI_stringList", vtableSlot(&IMemAPI::MAPI_stringList), 3},
        {"MAPI_translateErrorCode", vtableSlot(&IMemAPI::MAPI_translateErrorCode), 4},
        {"MAPI_forceRecursiveUpdate", vtableSlot(&IMemAPI::MAPI_forceRecursiveUpdate), 5},
        {"MAPI_associateEditor", vtableSlot(&IMemAPI::MAPI_associateEditor), 6},
        {"MAPI_getAssociatedEditor", vtableSlot(&IMemAPI::MAPI_getAssociatedEditor), 7},
        {"MAPI_registerWindowControl", vtableSlot(&IMemAPI::MAPI_registerWindowControl), 8},
        {"MAPI_sendWindowControl", vtableSlot(&IMemAPI::MAPI_sendWindowControl), 9},
        {"MAPI_performUndoRedo", vtableSlot(&IMemAPI::MAPI_performUndoRedo), 10},
        {"MAPI_save4undo", vtableSlot(&IMemAPI::MAPI_save4undo), 11},
        {"MAPI_pushUndoObject", vtableSlot(&IMemAPI::MAPI_pushUndoObject), 12},
        {"MAPI_flushUndoBuffers", vtableSlot(&IMemAPI::MAPI_flushUndoBuffers), 13},
        {"MAPI_totalRecall", vtableSlot(&IMemAPI::MAPI_totalRecall), 14},
        {"MAPI_recallFeatureSet", vtableSlot(&IMemAPI::MAPI_recallFeatureSet), 15},
        {"MAPI_cancelRecall", vtableSlot(&IMemAPI::MAPI_cancelRecall), 16},
        {"MAPI_ignoreIntermediateChanges", vtableSlot(&IMemAPI::MAPI_ignoreIntermediateChanges), 17},
        {"MAPI_setIgnoreIntermediateChanges", vtableSlot(&IMemAPI::MAPI_setIgnoreIntermediateChanges), 18},
        {"MAPI_closingDown", vtableSlot(&IMemAPI::MAPI_closingDown), 19},
        {"MAPI_qself", vtableSlot(&IMemAPI::MAPI_qself), 20},
        {"MAPI_online", vtableSlot(&IMemAPI::MAPI_online), 21},
        {"MAPI_setOnline", vtableSlot(&IMemAPI::MAPI_setOnline), 22},
        {"MAPI_pairCopy", vtableSlot(&IMemAPI::MAPI_pairCopy), 23},
        {"MAPI_pairBreak", vtableSlot(&IMemAPI::MAPI_pairBreak), 24},
        {"MAPI_getNumElements", vtableSlot(&IMemAPI::MAPI_getNumElements), 25},
        {"MAPI_getNumParams", vtableSlot(&IMemAPI::MAPI_getNumParams), 26},
        {"MAPI_getNumChannels", vtableSlot(&IMemAPI::MAPI_getNumChannels), 27},
        {"MAPI_getLibData", vtableSlot(&IMemAPI::MAPI_getLibData), 28},
        {"MAPI_setLibData", vtableSlot(&IMemAPI::MAPI_setLibData), 29},
        {"MAPI_getLibInfo", vtableSlot(&IMemAPI::MAPI_getLibInfo), 30},
        {"MAPI_registerObserver", vtableSlot(&IMemAPI::MAPI_registerObserver), 31},
        {"MAPI_unregisterObserver", vtableSlot(&IMemAPI::MAPI_unregisterObserver), 32},
        {"MAPI_findObserver", vtableSlot(&IMemAPI::MAPI_findObserver), 33},
        {"MAPI_getIndParamDefault", vtableSlot(&IMemAPI::MAPI_getIndParamDefault), 34},
        {"MAPI_getIndParamMin", vtableSlot(&IMemAPI::MAPI_getIndParamMin), 35},
        {"MAPI_getIndParamMax", vtableSlot(&IMemAPI::MAPI_getIndParamMax), 36},
        {"MAPI_getIndParam", vtableSlot(&IMemAPI::MAPI_getIndParam), 37},
        {"MAPI_setIndParam", vtableSlot(&IMemAPI::MAPI_setIndParam), 38},
        {"MAPI_dirtyAllFlags", vtableSlot(&IMemAPI::MAPI_dirtyAllFlags), 39},
        {"MAPI_lcdFlags", vtableSlot(&IMemAPI::MAPI_lcdFlags), 40},
        {"MAPI_smFlags", vtableSlot(&IMemAPI::MAPI_smFlags), 41},
        {"MAPI_parse", vtableSlot(&IMemAPI::MAPI_parse), 42},
        {"MAPI_assignServerChannel", vtableSlot(&IMemAPI::MAPI_assignServerChannel), 43},
        {"MAPI_assignServer", vtableSlot(&IMemAPI::MAPI_assignServer), 44},
        {"MAPI_lock", vtableSlot(&IMemAPI::MAPI_lock), 45},
        {"MAPI_tryLock", vtableSlot(&IMemAPI::MAPI_tryLock), 46},
        {"MAPI_suspendNotifications", vtableSlot(&IMemAPI::MAPI_suspendNotifications), 47},
        {"MAPI_setIncomingMidiMsgParamChangeHandle", vtableSlot(&IMemAPI::MAPI_setIncomingMidiMsgParamChangeHandle), 48},
        {"MAPI_memApiTaskObject", vtableSlot(&IMemAPI::MAPI_memApiTaskObject), 49},
        {"MAPI_blocked", vtableSlot(&IMemAPI::MAPI_blocked), 50},
        {"MAPI_writeMIDI", vtableSlot(&IMemAPI::MAPI_writeMIDI), 51},
        {"MAPI_readMIDI", vtableSlot(&IMemAPI::MAPI_readMIDI), 52},
        {"MAPI_associate", vtableSlot(&IMemAPI::MAPI_associate), 53},
        {"MAPI_setWorkspace", vtableSlot(&IMemAPI::MAPI_setWorkspace), 54},
        {"MAPI_workspace", vtableSlot(&IMemAPI::MAPI_workspace), 55},
        {"MAPI_ioProxy", vtableSlot(&IMemAPI::MAPI_ioProxy), 56},
        {"MAPI_proxiesNeeded", vtableSlot(&IMemAPI::MAPI_proxiesNeeded), 57},
        {"MAPI_cs", vtableSlot(&IMemAPI::MAPI_cs), 58},
        {"MAPI_prefs", vtableSlot(&IMemAPI::MAPI_prefs), 59},
        {"MAPI_getIndParamDirectMemAPI", vtableSlot(&IMemAPI::MAPI_getIndParamDirectMemAPI), 60},
        {"MAPI_getElementDirty", vtableSlot(&IMemAPI::MAPI_getElementDirty), 61},
        {"MAPI_getIndParamDirty", vtableSlot(&IMemAPI::MAPI_getIndParamDirty), 62},
        {"MAPI_getIndFloatParam", vtableSlot(&IMemAPI::MAPI_getIndFloatParam), 63},
        {"MAPI_getDisplayStringForValue", vtableSlot(&IMemAPI::MAPI_getDisplayStringForValue), 64},
        {"MAPI_frequency", vtableSlot(&IMemAPI::MAPI_frequency), 65},
        {"MAPI_faderConvertLinearToNonLinear", vtableSlot(&IMemAPI::MAPI_faderConvertLinearToNonLinear), 66},
        {"MAPI_faderConvertNonLinearToLinear", vtableSlot(&IMemAPI::MAPI_faderConvertNonLinearToLinear), 67},
        {"MAPI_xtndInterface", vtableSlot(&IMemAPI::MAPI_xtndInterface), 68},
        {"MAPI_translateSymbolicNames", vtableSlot(&IMemAPI::MAPI_translateSymbolicNames), 69},
        {"MAPI_maxAllChannels", vtableSlot(&IMemAPI::MAPI_maxAllChannels), 70},
        {"MAPI_blinkingTimer", vtableSlot(&IMemAPI::MAPI_blinkingTimer), 71},
        {"MAPI_postParamChangeMIDImsg", vtableSlot(&IMemAPI::MAPI_postParamChangeMIDImsg), 72},
        {"MAPI_identicalElements", vtableSlot(&IMemAPI::MAPI_identicalElements), 73},
        {"MAPI_signalSlot", vtableSlot(&IMemAPI::MAPI_signalSlot), 74},
        {"MAPI_slotSignal", vtableSlot(&IMemAPI::MAPI_slotSignal), 75},
        {"MAPI_serviceFrequentTasks", vtableSlot(&IMemAPI::MAPI_serviceFrequentTasks), 76},
        {"MAPI_MPNotify", vtableSlot(&IMemAPI::MAPI_MPNotify), 77},
        {"MAPI_saveViaStream", vtableSlot(&IMemAPI::MAPI_saveViaStream), 78},
        {"MAPI_loadViaStream", vtableSlot(&IMemAPI::MAPI_loadViaStream), 79},
        {"MAPI_getIndParamEditState", vtableSlot(&IMemAPI::MAPI_getIndParamEditState), 80},
        {"MAPI_saveIStream", vtableSlot(&IMemAPI::MAPI_saveIStream), 81},
        {"MAPI_loadIStream", vtableSlot(&IMemAPI::MAPI_loadIStream), 82},
        {"MAPI_readMIDIFromPort", vtableSlot(&IMemAPI::MAPI_readMIDIFromPort), 83},
        {"MAPI_setPortsFromPreferences", vtableSlot(&IMemAPI::MAPI_setPortsFromPreferences), 84},
        {"MAPI_getZR517FromInpatch", vtableSlot(&IMemAPI::MAPI_getZR517FromInpatch), 85},
        {"MAPI_setZR517FromInpatch", vtableSlot(&IMemAPI::MAPI_setZR517FromInpatch), 86},
        {"MAPI_reqMeterData", vtableSlot(&IMemAPI::MAPI_reqMeterData), 87},
        {"MAPI_meterTable", vtableSlot(&IMemAPI::MAPI_meterTable), 88},
        {"MAPI_reqTimeCodeCounter", vtableSlot(&IMemAPI::MAPI_reqTimeCodeCounter), 89},
        {"MAPI_fsNotifier", vtableSlot(&IMemAPI::MAPI_fsNotifier), 90},
        {"MAPI_uiEvent", vtableSlot(&IMemAPI::MAPI_uiEvent), 91},
    };
    // Guards the table itself: a case dropped or duplicated changes the count and stops the build
    // before any slot is compared. 92 cases cover slots 0 to 91, every operation ahead of the
    // destructor.
    static_assert(sizeof cases / sizeof cases[0] == 92, "every operation before the destructor");
    // Each mismatch is reported on its own, so a single inserted operation shows as a run of
    // failures beginning at its position.
    for (const Case &c : cases)
        EXPECT_EQ(c.slot, c.position) << c.name;
}

// Checks the IMemAPI identifier against sixteen bytes and the packing of observer keys from
// element, param and channel numbers.
TEST(InterfaceIMemAPI, IdentifierAndObserverKey)
{
    // The bytes are listed in order and turned into a K_GUID by fromBytes, not by the
    // field-by-field constructor used in the other tests.
    const uint8_t expected[16] = {0x27, 0x6D, 0x36, 0xC7, 0xA7, 0x38, 0x44, 0x2A,
                                  0xA2, 0xE4, 0xA5, 0x4D, 0x6C, 0x41, 0xE3, 0x04};
    EXPECT_EQ(IID_IMemAPI(), K_GUID::fromBytes(expected));
    // Element in the top 10 bits, param in the next 11, channel in the low 11.
    EXPECT_EQ(ObserverKey(55, 13, 2), (55u << 22) | (13u << 11) | 2u);
    // The three maxima, 1023, 2047 and 2047, fill 10 + 11 + 11 = 32 bits, so the key is
    // 0xFFFFFFFF. The same packing gives (55, 13, 2) as 230686720 + 26624 + 2 = 230713346.
    EXPECT_EQ(ObserverKey(1023, 2047, 2047), 0xFFFFFFFFu);
    // The field maxima themselves are still valid.
    EXPECT_TRUE(ObserverKeyValid(1023, 2047, 2047));
    // One past a field's range, or a negative value, is invalid: 1024 needs an eleventh element
    // bit, -1 is below every field's range, and 2048 needs a twelfth channel bit.
    EXPECT_FALSE(ObserverKeyValid(1024, 0, 0));
    EXPECT_FALSE(ObserverKeyValid(0, -1, 0));
    EXPECT_FALSE(ObserverKeyValid(0, 0, 2048));
}
