#pragma once

// A few descriptors held back for the error box. Showing a window takes descriptors on the way
// (on X11 the shared-memory segment that it is drawn into arrives as one, and the icon theme's
// cache is opened), and an X11 connection that is sent a descriptor it has no room for stalls
// or breaks. Without a reserve, a failure that came from a full descriptor table could never
// be shown, and the program would be lost with the user's text.

// Takes the reserve, or what is missing of it, as far as the table allows.
void TakeDescriptorReserve();

// Lets the reserve go while it lives, for the box to use, and takes it again afterwards; the
// table is full again then, as it was, so what failed for want of a descriptor still fails.
class TDescriptorReserveReleased {
 public:
  TDescriptorReserveReleased();
  ~TDescriptorReserveReleased();
  TDescriptorReserveReleased(const TDescriptorReserveReleased&) = delete;
  TDescriptorReserveReleased& operator=(const TDescriptorReserveReleased&) = delete;
};
