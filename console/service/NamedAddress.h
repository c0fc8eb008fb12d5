// Named addresses: the text form in which controls and notifiers name a
// parameter ("FEkMixPart/kPartVolume", "00kCommon/kCommARPSw",
// "FEkMixPart/kPartVolume;10FEkMixPart/kPartPan"), and its parsed form, a list
// of address alternatives each valid for a range of server channels.
//
// Grammar: a first group "HH names", then any number of further groups
// "NN HH names", each opened by ";". HH is the channel and NN the group's
// channel count, two hex digits each read as a signed byte. names is a group
// name, optionally followed by "/" and a parameter name; right after "/" an
// "@" or "#" marks, in the first group only, a param in one of the two
// negative forms the proxies use.
//
// These functions are what the parameter memory service answers
// MAPI_parse and MAPI_translateSymbolicNames with. They take no lock; the
// symbolic names must be active (NS_LookupUtility::AddRef held).
#pragma once

#include "console/console_global.h"

#include "interfaces/IMemAPI.h"

#include <functional>

namespace NS_NamedAddress {

// At most this many alternatives in one parsed address.
constexpr int kMaxAlternatives = 16;

// The element of an alternative whose name is unknown: no parameter has it,
// so such an alternative binds nothing (element 0 is a real parameter's).
constexpr int16_t kUnresolvedElement = -1;

// Whether an alternative names a parameter.
inline bool isResolved(const IMemAPI::TSingleAddress_KELVA &a)
{
    return a.element != kUnresolvedElement;
}

// Reads two hex digits (either case) at cursor as a signed byte ("FE" is -2,
// "7F" is 127) and moves cursor past them. False, cursor and value untouched,
// when fewer than two characters remain before end or one is not a hex digit.
KELVA_CONSOLE_EXPORT bool readHexSignedByte(const char *&cursor, const char *end, int8_t &value);

// The channel count the service reports for an element.
typedef std::function<long(short element)> ChannelCountFn;

// Parses text into out. out's previous array is not freed (its holder frees
// it first); out is set to count 0 and null before anything else.
// Results: 0 with the alternatives (none for a text of at most one character;
// an unknown name gives an alternative that is not isResolved: element, channel
// and param -1, its range of server channels kept); InvalidArg with no alternatives for a
// null text, a hex pair that is short or not hex, or more than 16 groups.
// The array is allocated with new[] and belongs to the caller.
KELVA_CONSOLE_EXPORT KRESULT parse(IMemAPI::TCompleteAddress &out, const QString *text, const ChannelCountFn &numChannels);

// Resolves, in order, the entries of list whose element is -1, up to the
// first entry with a null symbol or an element other than -1.
// Results: 0 when every resolved entry named a known parameter (also for a
// null list); Fail when some did not (those entries get element and param -1).
KELVA_CONSOLE_EXPORT KRESULT translateSymbolicNames(IMemAPI::TSymbolQuery *list);

} // namespace NS_NamedAddress
