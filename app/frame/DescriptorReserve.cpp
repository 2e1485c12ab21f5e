#include "DescriptorReserve.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>

namespace {

// The error box on X11 holds three at its peak (the icon cache, an icon theme's index, the
// drawing segment) and keeps the icon cache; a font or cursor file may want one more for a
// moment. Twice that leaves room for what a style or platform of another make takes.
constexpr std::size_t kReserveSize = 8;
std::array<int, kReserveSize> reserve = [] {
  std::array<int, kReserveSize> slots{};
  slots.fill(-1);
  return slots;
}();
int released = 0;  // nesting of TDescriptorReserveReleased: an error box may show another

int OpenOne() {
  for (const int held : reserve)
    if (held >= 0) return ::fcntl(held, F_DUPFD_CLOEXEC, 0);
  return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

}  // namespace

void TakeDescriptorReserve() {
  for (int& slot : reserve) {
    if (slot >= 0) continue;
    slot = OpenOne();
    if (slot < 0) return;
  }
}

TDescriptorReserveReleased::TDescriptorReserveReleased() {
  if (released++ > 0) return;
  for (int& slot : reserve) {
    if (slot >= 0) ::close(slot);
    slot = -1;
  }
}

TDescriptorReserveReleased::~TDescriptorReserveReleased() {
  if (--released == 0) TakeDescriptorReserve();
}
