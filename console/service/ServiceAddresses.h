// The numbers with a meaning of their own in the parameter memory service:
// the addresses it treats apart from the memory map's blocks, and the codes
// a parsed named address uses for channels and params that depend on the
// server channel a control is bound to. Addresses are element, channel,
// param as the service takes them (the device address's high, middle and low
// byte).
#pragma once

#include "model/PartAddresses.h"

#include <cstdint>

namespace ServiceAddress {

// ---- The parts' block of the multi map (device address 37 pp xx) ----------

constexpr int kPartElement = PartAddress::Block;
// A part's bank and program: written again even when unchanged, since the
// instrument may have moved on without telling the editor.
constexpr int kPartBankMsbParam = PartAddress::BankMsb;
constexpr int kPartBankLsbParam = PartAddress::BankLsb;
constexpr int kPartProgramParam = PartAddress::Program;
// The receive-switch bytes: each holds eight of the part's switches, the
// first byte switches 0 to 7.
constexpr int kPartReceiveSwitchFirstParam = PartAddress::SwitchBytes;
constexpr int kPartReceiveSwitchLastParam = 33;
constexpr int kSwitchesPerReceiveByte = 8;

// ---- Virtual part-status addresses (no block of the map) ------------------

// Mute, solo and insert switch of the part in the channel.
constexpr int kPartStatusElement = 1;
constexpr int kMuteParam = 0;
constexpr int kSoloParam = 1;
constexpr int kInsertParam = 2;
// The part switches; param is the switch's number.
constexpr int kPartSwitchElement = 2;
// Part switch 11 has no parameter of its own: whether its control is shown
// is asked of the part's parameter 39 instead.
constexpr int kStandInSwitch = 11;
constexpr int kStandInParam = 39;

// ---- Parameter names --------------------------------------------------------

// The names of the first eight parameters of element 74 are left blank while
// param 1 of element 71 of the same part is 1.
constexpr int kBlankNamesElement = 74;
constexpr int kBlankNamesLastParam = 7;
constexpr int kBlankNamesSwitchElement = 71;
constexpr int kBlankNamesSwitchParam = 1;

// ---- Codes of a parsed named address (see NamedAddress.h) ------------------

// Channel codes: the channel is the server channel's place in the
// alternative's range, or that place plus one.
constexpr int16_t kChannelIsServerChannel = -2;
constexpr int16_t kChannelIsServerChannelPlusOne = -3;

// Param codes. "@" stores the param p as -1 - p; bound, it becomes p plus the
// server channel. "#" stores it as -1001 - p; such an alternative applies to
// every server channel and becomes the same p plus the server channel. A
// stored param of -1000 or below is therefore a "#" form, and the largest p
// of an "@" form is 999.
constexpr int kOffsetParamLargest = 999;
constexpr int kAnyChannelParamBase = 1001;

constexpr int offsetParam(int p) { return -1 - p; }
constexpr int anyChannelParam(int p) { return -kAnyChannelParamBase - p; }
constexpr bool isAnyChannelParam(int stored) { return stored <= -kAnyChannelParamBase; }
// The param a stored negative code gives for a server channel.
constexpr int boundParam(int stored, int serverChannel)
{
    return -stored - 1 <= kOffsetParamLargest ? -stored - 1 + serverChannel
                                              : -stored - kAnyChannelParamBase + serverChannel;
}

} // namespace ServiceAddress
