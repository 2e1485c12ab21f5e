#pragma once

#include <cstdint>

// Shift_JIS as browsers decode it (the WHATWG Encoding Standard's Shift_JIS): single bytes
// 0x00-0x80 stand for themselves, 0xA1-0xDF for half-width katakana, and a lead and a trail
// byte name a pointer into the JIS X 0208 table or into the user-defined area.
namespace shift_jis {

#include "Jis0208Table.inc"

constexpr int kPointers = int(sizeof kJis0208 / sizeof kJis0208[0]);
// Pointers of the user-defined area, which decodes to the private-use code points from U+E000.
constexpr int kUserDefinedFirst = 8836;
constexpr int kUserDefinedLast = 10715;
constexpr char16_t kUserDefinedBase = 0xE000;

constexpr bool IsLead(std::uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
constexpr bool IsTrail(std::uint8_t byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}
constexpr int Pointer(std::uint8_t lead, std::uint8_t trail) {
  return (lead - (lead < 0xA0 ? 0x81 : 0xC1)) * 188 + trail - (trail < 0x7F ? 0x40 : 0x41);
}
// The lead byte in the high half, the trail byte in the low half.
constexpr std::uint16_t Bytes(int pointer) {
  const int lead = pointer / 188;
  const int trail = pointer % 188;
  return std::uint16_t((lead + (lead < 0x1F ? 0x81 : 0xC1)) << 8 |
                       (trail + (trail < 0x3F ? 0x40 : 0x41)));
}

}  // namespace shift_jis
