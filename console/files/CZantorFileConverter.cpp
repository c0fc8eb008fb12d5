/*
 * Keeps the process-wide list of converters, ordered by the position each constructor passes, and
 * offers a source to each in that order. Each create() makes a function-local static, whose base
 * constructor inserts it under the lock, so the order does not depend on which create ran first.
 * ConvertFile calls initialise() so that all five exist, then walks a copy of the list.
 */
#include "files/CZantorFileConverter.h"

#include "files/CXJBToXJFConverter.h"
#include "files/CXJDToXJFConverter.h"
#include "files/CXJFToRXXJFConverter.h"
#include "files/CXJGToXJFConverter.h"
#include "files/CZKFToRXZKFConverter.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Both the lock and the list are function-local statics, so they exist before the first converter
// constructor uses them, whatever the order of static initialisation.
std::mutex &registryLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<CZantorFileConverter *> &registryList()
{
    static std::vector<CZantorFileConverter *> list;
    return list;
}

struct Headers
{
    unsigned char xjf[128];
    unsigned char xjb[128];
    Headers()
    {
        // Text, seven spaces, 0xFF, "DRVX" at 48, 0xFF to the end.
        const auto make = [](unsigned char *h, const char *text) {
            // Filling with 0xFF first leaves bytes 32-47 and 52-127 at 0xFF once the 25 text
            // bytes, the spaces at 25-31 and "DRVX" at 48-51 are written over it.
            std::memset(h, 0xFF, 128);
            std::memcpy(h, text, 25);
            std::memset(h + 25, ' ', 7);
            std::memcpy(h + 48, "DRVX", 4);
        };
        make(xjf, "A0745 QRAN TOVELVer 01.00");
        make(xjb, "A0636 QRAN TOVELVer 01.00");
    }
};

const Headers &headers()
{
    static const Headers h;
    return h;
}

} // namespace

CZantorFileConverter::CZantorFileConverter(int position)
    : m_position(position)
{
    std::lock_guard<std::mutex> guard(registryLock());
    std::vector<CZantorFileConverter *> &list = registryList();
    // The new converter is inserted before the first one with a larger position. For example, with
    // positions 1 and 4 present, 2 goes between them.
    const auto at = std::find_if(list.begin(), list.end(),
                                 [position](const CZantorFileConverter *c) { return c->m_position > position; });
    list.insert(at, this);
}

CZantorFileConverter::~CZantorFileConverter()
{
    std::lock_guard<std::mutex> guard(registryLock());
    std::vector<CZantorFileConverter *> &list = registryList();
    // Erase-remove drops every entry that points at this converter.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void CZantorFileConverter::initialise()
{
    CZKFToRXZKFConverter::create();
    CXJFToRXXJFConverter::create();
    CXJBToXJFConverter::create();
    CXJDToXJFConverter::create();
    CXJGToXJFConverter::create();
}

std::vector<CZantorFileConverter *> CZantorFileConverter::registry()
{
    std::lock_guard<std::mutex> guard(registryLock());
    // This returns a copy, so ConvertFile runs each DataConv without holding the lock. The multi
    // document converter's DataConv calls ConvertFile again, and that call needs the lock.
    return registryList();
}

bool CZantorFileConverter::ConvertFile(const unsigned char *source, int sourceLength, unsigned char *destination,
                                       int destinationLength, CZantorFileConverter *&used)
{
    used = nullptr;
    // Empty or null buffers are refused before any converter is made.
    if (!source || !destination || sourceLength <= 0 || destinationLength <= 0)
        return false;
    initialise();
    for (CZantorFileConverter *c : registry()) {
        if (c->DataConv(source, sourceLength, destination, destinationLength)) {
            used = c;
            return true;
        }
    }
    return false;
}

bool CZantorFileConverter::TakesLength(int sourceLength)
{
    // The multi document converter also takes documents without their
    // mute and solo block or with only its length.
    static constexpr int kLengths[] = {kXjfSize, kXjbSize, kXjdSize, kXjgSize, kDocumentSize, 524672, 524676};
    // The list holds the seven lengths the converters accept, including the two shorter multi
    // document sizes.
    return std::find(std::begin(kLengths), std::end(kLengths), sourceLength) != std::end(kLengths);
}

const unsigned char *CZantorFileConverter::xjfHeader()
{
    return headers().xjf;
}

const unsigned char *CZantorFileConverter::xjbHeader()
{
    return headers().xjb;
}

bool CZantorFileConverter::headerMatches(const unsigned char *source, int sourceLength, const unsigned char *expected,
                                         int expectedLength)
{
    // At most 128 bytes are compared. A 0 in expected ends the comparison as a match without
    // reading the source there.
    const int n = std::min(expectedLength, kHeaderSize);
    for (int i = 0; i < n; ++i) {
        if (expected[i] == 0)
            return true;
        // A source that ends before the compared prefix ends never matches.
        if (i >= sourceLength || source[i] != expected[i])
            return false;
    }
    return true;
}
