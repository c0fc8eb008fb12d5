// Named-address parser and symbol translation on arbitrary text: never reads
// past the text, never keeps more than the alternatives that fit, and every
// alternative it gives either stems from the table or is the "unknown" address.
#include "service/NS_LookupUtility.h"
#include "service/NamedAddress.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const long reference = NS_LookupUtility::AddRef();
    (void)reference;

    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), int(size));
    IMemAPI::TCompleteAddress out;
    const KRESULT r = NS_NamedAddress::parse(out, &text, [](short) { return 73L; });
    if ((out.count == 0) != (out.addresses == nullptr) || out.count < 0
        || out.count > NS_NamedAddress::kMaxAlternatives || (r != KResult::Ok && out.count != 0))
        std::abort();
    delete[] out.addresses;

    // The same bytes as a list of symbols split at line feeds.
    std::vector<char> copy(data, data + size);
    copy.push_back('\0');
    std::vector<IMemAPI::TSymbolQuery> list;
    char *start = copy.data();
    for (size_t i = 0; i < copy.size() && list.size() < 64; ++i) {
        if (copy[i] == '\n' || copy[i] == '\0') {
            copy[i] = '\0';
            list.push_back({start, -1, 0});
            start = copy.data() + i + 1;
        }
    }
    list.push_back({nullptr, -1, 0});
    NS_NamedAddress::translateSymbolicNames(list.data());
    // Each entry is resolved to a table record or left unresolved (-1, -1).
    for (const IMemAPI::TSymbolQuery &q : list) {
        const bool unresolved = q.element == NS_NamedAddress::kUnresolvedElement && q.param == -1;
        if (q.symbol && !unresolved && (q.element < 0 || q.param < 0 || q.param > 255))
            std::abort();
    }
    return 0;
}
