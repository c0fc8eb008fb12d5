// Reading and writing the one parameter a list dialog selects, by its named
// address. Not exported.
#pragma once

#include "interfaces/IMemAPI.h"

#include <QString>

namespace DialogsInternal {

struct ParamAddress
{
    bool valid = false;
    short element = -1;
    short param = -1;
    short channel = -1;
};

// The first alternative of the parsed address; not valid without a memory or
// when the address does not parse.
inline ParamAddress parseAddress(const IMemAPI *memory, const QString &named)
{
    ParamAddress address;
    if (!memory || named.isEmpty())
        return address;
    IMemAPI::TCompleteAddress parsed;
    // A name the instrument's tables do not know parses to element and param
    // -1: there is nothing to read or write there.
    if (memory->MAPI_parse(parsed, &named) == KResult::Ok && parsed.count > 0 && parsed.addresses
        && parsed.addresses[0].element >= 0 && parsed.addresses[0].param >= 0) {
        address.valid = true;
        address.element = parsed.addresses[0].element;
        address.param = parsed.addresses[0].param;
        address.channel = parsed.addresses[0].channel;
    }
    delete[] parsed.addresses;
    return address;
}

} // namespace DialogsInternal
