// How the desktop's C library keeps the game's large blocks.
#pragma once

namespace vm {

// The surfaces and decoded pictures (one to four megabytes each) come and
// go with every screen. Left to its defaults the C library maps each such
// block afresh and hands it back when it is freed, so every screen faults
// its pages in again (some thousand page faults a screen, a fifth of the
// start-up); kept in the heap once freed, they are reused as they are.
// For the program's main, before anything is allocated.
void keepLargeBlocksForReuse();

}  // namespace vm
