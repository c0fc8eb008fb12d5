// The voice parameter groups: for each group of the voice memory, its
// parameters as (symbolic name, element code, param) records in the form of
// the named-address tables. An element code above 255 holds the element in
// its high byte and the channel in its low byte; a code of 255 or less is the
// element alone and keeps the channel of the record before it.
//
// The session object re-sends a group through it, and named addresses that
// name a voice group (the edit voice's name characters) resolve through it.
// Constant data; any thread.
#pragma once

#include "service/NS_LookupUtility.h"

namespace VoiceParamGroups {

// The records of the group, ended by a record with a null name; null for a
// group that does not exist.
const NS_LookupUtility::valentry *group(const char *name);

// The record of group/name (the group's first one for a null name); false
// when either is unknown.
bool lookup(NS_LookupUtility::element_s &out, const char *group, const char *name);

// The number of groups (45).
int groupCount();

} // namespace VoiceParamGroups
