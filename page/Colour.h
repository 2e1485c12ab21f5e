#pragma once

#include <cstdint>

// A colour as 8-bit red, green and blue components.
struct Colour {
  std::uint8_t Red = 0;
  std::uint8_t Green = 0;
  std::uint8_t Blue = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};
