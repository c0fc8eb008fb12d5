// Addresses in the parts' block of the multi map (37 pp xx, pp the part),
// which the map, the service and the remote surface each treat apart from
// the parameters the definition files list. The definition files do not
// name them: they are the instrument's own layout.
#pragma once

namespace PartAddress {

// The block's first address byte.
constexpr unsigned char Block = 0x37;
// A part's bank MSB, bank LSB and program number, in this order.
constexpr unsigned char BankMsb = 0x00;
constexpr unsigned char BankLsb = 0x01;
constexpr unsigned char Program = 0x02;
// The first of the bytes of the part's receive switches, eight to a byte:
// switch s lies in byte SwitchBytes + s / 8, bit s % 8.
constexpr unsigned char SwitchBytes = 0x1F;

} // namespace PartAddress
