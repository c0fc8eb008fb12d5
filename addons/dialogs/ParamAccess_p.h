// Reading and writing the one parameter a list dialog selects, by its named
// address. Not exported.
#pragma once

#include "interfaces/IMemAPI.h"

#include <QList>
#include <QListWidget>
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

// The parameter's value and range on the channel given; untouched when the
// address is not valid.
inline void readParam(IMemAPI *memory, const ParamAddress &a, short channel, int &value, int &min, int &max)
{
    if (!a.valid)
        return;
    value = memory->MAPI_getIndParam(a.element, a.param, channel, false, nullptr);
    min = memory->MAPI_getIndParamMin(a.element, a.param, channel, nullptr);
    max = memory->MAPI_getIndParamMax(a.element, a.param, channel, nullptr);
}

inline void writeParam(IMemAPI *memory, const ParamAddress &a, short channel, int value)
{
    if (!a.valid)
        return;
    memory->MAPI_setIndParam(a.element, a.param, channel, value, 0, IMemAPI::PostMarkDirty);
}

// One row for each value from first to last that has a display text. Values
// without a text have no row: the rows are mapped to their values, not
// counted from the first.
inline void addValueRows(IMemAPI *memory, const ParamAddress &a, short channel, int first, int last,
                         QListWidget *list, QList<int> &rowValues)
{
    for (int v = first; a.valid && v <= last; ++v) {
        QString text;
        memory->MAPI_getDisplayStringForValue(channel, 0, &text, nullptr, v, 0, a.element, a.param);
        if (text.isEmpty())
            continue;
        list->addItem(text);
        rowValues.append(v);
    }
}

} // namespace DialogsInternal
