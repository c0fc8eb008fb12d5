/*
 * Tests the add-on contract. A minimal add-on that implements only the pure operations shows which
 * operations have default bodies and what those bodies return. Slot checks fix where each
 * operation of the add-on interface and its extension sits.
 */
#include "interfaces/IGenericEditorPluginInterface.h"

#include "VtableSlot.h"

#include <gtest/gtest.h>

#include <type_traits>

// Without a virtual destructor, no destructor entries enter either table, so the expected slots
// below count operations only.
static_assert(!std::has_virtual_destructor<IGenericEditorPluginInterface>::value, "no virtual destructor");
static_assert(!std::has_virtual_destructor<IEditorExtensions>::value, "no virtual destructor");
static_assert(std::is_abstract<IGenericEditorPluginInterface>::value, "the rest stays pure");

namespace {
// Implements only what the contract leaves pure, so the default bodies run.
class MinimalAddOn : public IGenericEditorPluginInterface
{
public:
    // QueryInterface, AddRef and Release give fixed answers; the test never calls them, and the
    // object lives on its stack.
    KRESULT QueryInterface(K_GUID, void **out) override { *out = nullptr; return KResult::NoInterface; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    KRESULT GP_initialize(IMemAPI *, IClientServices *) override { return KResult::Ok; }
    KRESULT GP_terminate() override { return KResult::Ok; }
    int GP_editorCount(KRESULT *) override { return 1; }
    // Records the id and sets the error, so the test can see that the raw default forwarded both
    // arguments. The returned pointer is only marker's address, used for comparison and never read
    // through.
    TGP_Information *GP_inforamtion(int id, KRESULT *error) override
    {
        lastId = id;
        if (error)
            *error = KResult::Fail;
        return reinterpret_cast<TGP_Information *>(&marker);
    }
    KRESULT GP_releaseInformation(TGP_Information *) override { return KResult::Ok; }
    QWidget *GP_create(int, KRESULT *) override { return nullptr; }
    IEditorExtensions *GP_extension(QWidget *, KRESULT *) override { return nullptr; }

    int lastId = 0;
    int marker = 0;
};

class MinimalExtension : public IEditorExtensions
{
public:
    KRESULT ppd_save(QVariant *) override { return KResult::Ok; }
    KRESULT ppd_load(const QVariant *) override { return KResult::Ok; }
    KRESULT EX_postInitialize(IMemAPI *) override { return KResult::Ok; }
    KRESULT EX_module(IGenericEditorPluginInterface **) override { return KResult::Fail; }
};
} // namespace

// The calls go through the base pointer to reach the default bodies. The two unimplemented
// operations must answer NotImplemented, and GP_rawInformation(7) must return marker's address,
// leave lastId at 7 and error at Fail.
TEST(InterfaceAddOnContract, DefaultBodies)
{
    MinimalAddOn addOn;
    IGenericEditorPluginInterfaceBase *base = &addOn;
    EXPECT_EQ(base->GP_uiEvent(0), KResult::NotImplemented);
    EXPECT_EQ(base->GP_selectSubId(nullptr, 3), KResult::NotImplemented);

    KRESULT error = KResult::Ok;
    EXPECT_EQ(base->GP_rawInformation(7, &error), reinterpret_cast<TGP_Information *>(&addOn.marker));
    EXPECT_EQ(addOn.lastId, 7);
    EXPECT_EQ(error, KResult::Fail);  // the raw default passes the error argument on

    MinimalExtension ext;
    IEditorExtensionsBase_KELVA *extBase = &ext;
    EXPECT_EQ(extBase->EX_execute(), KResult::NotImplemented);
}

TEST(InterfaceAddOnContract, SlotOrderAndIdentifiers)
{
    EXPECT_EQ(vtableSlot(&IGenericEditorPluginInterfaceBase::GP_initialize), 3);
    EXPECT_EQ(vtableSlot(&IGenericEditorPluginInterfaceBase::GP_inforamtion), 7);
    EXPECT_EQ(vtableSlot(&IGenericEditorPluginInterface::GP_rawInformation), 8);
    EXPECT_EQ(vtableSlot(&IGenericEditorPluginInterfaceBase::GP_selectSubId), 12);
    // IEditorExtensions has no unknown operations ahead of its own, so ppd_save takes slot 0, and
    // EX_execute keeps slot 3 even though MinimalExtension does not override it.
    EXPECT_EQ(vtableSlot(&IEditorExtensions::ppd_save), 0);
    EXPECT_EQ(vtableSlot(&IEditorExtensions::ppd_load), 1);
    EXPECT_EQ(vtableSlot(&IEditorExtensions::EX_postInitialize), 2);
    EXPECT_EQ(vtableSlot(&IEditorExtensions::EX_execute), 3);
    EXPECT_EQ(vtableSlot(&IEditorExtensions::EX_module), 4);

    EXPECT_EQ(IID_IGenericEditorPluginInterface(),
              K_GUID(0x6E5CB24E, 0xA0BB, 0x400D, 0x9B, 0x75, 0x04, 0x23, 0x34, 0xA0, 0xC7, 0x6A));
    EXPECT_EQ(IID_IUnknown(), K_GUID(0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46));
}
