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
    if (memory->MAPI_parse(parsed, &named) == KResult::Ok && parsed.count > 0 && parsed.addresses) {
        address.valid = true;
        address.element = parsed.addresses[0].element;
        address.param = parsed.addresses[0].param;
        address.channel = parsed.addresses[0].channel;
    }
    delete[] parsed.addresses;
    return address;
}

} // namespace DialogsInternal
