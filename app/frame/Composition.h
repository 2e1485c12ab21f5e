#pragma once

// A word still being composed in the input method is part of what the user sees in a box, so a
// command commits it before it reads the boxes (the command buttons take no focus, so nothing
// else would). Input methods differ in how they commit on request: Qt's ibus plugin inserts the
// word and ibus then commits it once more, fcitx5's plugin commits nothing until it is reset,
// and Wayland's text input crashes where the compositor offers no seat. So the word is taken
// from what the box was last told it shows, inserted here, and the input method is reset, with
// its repeat of the same word dropped.

// Watches what each box is composing; called once at start-up.
void WatchComposition();

// Commits the word the focused box is composing, exactly once; nothing where it composes none.
void CommitComposition();
