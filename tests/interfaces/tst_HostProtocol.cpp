/*
 * Checks the host protocol's interfaces against fixed binary facts: two of them must stay
 * abstract, each identifier function must return an exact K_GUID, and each listed operation must
 * sit at an exact vtable position. Both checks run from tables of cases, so a failure names the
 * operation or prints both identifiers side by side.
 */
#include "interfaces/HostProtocol.h"

#include "VtableSlot.h"

#include <gtest/gtest.h>

#include <type_traits>

// is_abstract holds only while at least one operation stays pure, so if either interface gained
// bodies for all its operations, the build would stop here rather than a test failing at run time.
static_assert(std::is_abstract<IMPInitialise>::value && std::is_abstract<IPropertyPage>::value,
              "pure interfaces");

// Each expected value is written field by field, in the order the identifier reads as text: a
// 32-bit field, two 16-bit fields and eight single bytes. The identifier functions must therefore
// build their K_GUID with the same field layout.
TEST(InterfaceHostProtocol, IdentifiersInTextualByteOrder)
{
    struct Case { K_GUID actual; K_GUID expected; };
    const Case cases[] = {
        {IID_IMPInitialise(), K_GUID(0x0958ECA1, 0x6709, 0x4267, 0x96, 0x96, 0x33, 0xD5, 0x6F, 0xEC, 0x4F, 0x6A)},
        {IID_IMPEventFilter(), K_GUID(0x0958ECA3, 0x6709, 0x4267, 0x96, 0x96, 0x33, 0xD5, 0x6F, 0xEC, 0x4F, 0x6A)},
        {IID_IMPNotificationSink(), K_GUID(0x0958ECAB, 0x6709, 0x4267, 0x96, 0x96, 0x33, 0xD5, 0x6F, 0xEC, 0x4F, 0x6A)},
        {IID_IMPClientInfo(), K_GUID(0x0958ECAA, 0x6709, 0x4267, 0x96, 0x96, 0x33, 0xD5, 0x6F, 0xEC, 0x4F, 0x6A)},
        {IID_IMPPortEnumerator(), K_GUID(0x0958ECA9, 0x6709, 0x4267, 0x96, 0x96, 0x33, 0xD5, 0x6F, 0xEC, 0x4F, 0x6A)},
        {IID_IMPServices(), K_GUID(0xFF804522, 0x7B40, 0x44D4, 0x8C, 0x42, 0xBE, 0xB6, 0x56, 0xA2, 0x81, 0x01)},
        {IID_IMPPortSelector(), K_GUID(0xD2CB5842, 0xC52D, 0x421A, 0x85, 0x47, 0xF5, 0xCB, 0x3A, 0xEB, 0x2E, 0x6C)},
        {IID_IPersistStream(), K_GUID(0x00000109, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)},
        {IID_ISpecifyPropertyPages(), K_GUID(0xB196B28B, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07)},
        {IID_IPropertyPage(), K_GUID(0xB196B28D, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07)},
        {IID_IConnectionPointContainer(), K_GUID(0xB196B284, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

// Slots count from 0, and the first three belong to the operations named in the test, so an
// expected 3 is the first operation an interface adds. A larger number counts everything declared
// before it, as 13 does for TranslateAccelerator. vtableSlot gives -1 for a non-virtual member,
// which no case accepts.
TEST(InterfaceHostProtocol, SlotsFollowTheThreeUnknownOperations)
{
    struct Case { const char *name; std::ptrdiff_t slot; std::ptrdiff_t expected; };
    const Case cases[] = {
        {"MPConnect", vtableSlot(&IMPInitialise::MPConnect), 3},
        {"MPDisconnect", vtableSlot(&IMPInitialise::MPDisconnect), 4},
        {"MPOnEvents", vtableSlot(&IMPEventFilter::MPOnEvents), 3},
        {"MPSetTimeFormat", vtableSlot(&IMPEventFilter::MPSetTimeFormat), 5},
        {"MPNotify", vtableSlot(&IMPNotificationSink::MPNotify), 3},
        {"MPRecall", vtableSlot(&IMPServices::MPRecall), 3},
        {"MPRecallFeatureSet", vtableSlot(&IMPServices::MPRecallFeatureSet), 7},
        {"GetClassID", vtableSlot(&IPersistStream::GetClassID), 3},
        {"GetSizeMax", vtableSlot(&IPersistStream::GetSizeMax), 7},
        {"GetPages", vtableSlot(&ISpecifyPropertyPages::GetPages), 3},
        {"SetPageSite", vtableSlot(&IPropertyPage::SetPageSite), 3},
        {"TranslateAccelerator", vtableSlot(&IPropertyPage::TranslateAccelerator), 13},
        // first operation of the output and the enumerator, second and third of
        // the queue, fifth of the selector, first and second of the progress handler
        {"MPSendEvents", vtableSlot(&IMPAsyncOutput::MPSendEvents), 3},
        {"MPEnumPorts", vtableSlot(&IMPPortEnumerator::MPEnumPorts), 3},
        {"MPGetFirstEvent", vtableSlot(&IMPEventQueue::MPGetFirstEvent), 4},
        {"MPGetNextEvent", vtableSlot(&IMPEventQueue::MPGetNextEvent), 5},
        {"MPSelectPort", vtableSlot(&IMPPortSelector::MPSelectPort), 7},
        {"MPProgress", vtableSlot(&IMPClientProgressHandler::MPProgress), 3},
        {"MPFailed", vtableSlot(&IMPClientProgressHandler::MPFailed), 4},
        {"Read", vtableSlot(&IStream::Read), 3},
        {"Write", vtableSlot(&IStream::Write), 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.slot, c.expected) << c.name;
}
