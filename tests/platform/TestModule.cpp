// A loadable module with one exported factory, as a bundle's code would be.
#include "platform/KCFPlugIn.h"

namespace {

const uint8_t kType[16] = {0x6A, 0x11, 0x3E, 0x90, 0x0C, 0x52, 0x4B, 0x7D,
                           0x95, 0x21, 0x44, 0xE0, 0x1F, 0x8B, 0x63, 0x2D};
char g_instance[] = "made by the test module";

} // namespace

extern "C" __attribute__((visibility("default"))) void *kelva_test_factory(void *, KCF::UUIDRef type)
{
    return std::memcmp(type->bytes, kType, 16) == 0 ? g_instance : nullptr;
}
