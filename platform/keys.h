// The virtual-key codes of the keyboard the game was written against: what
// every backend turns its keys, pad buttons and clicks into, and what the
// game's key handler reads.
#pragma once
#include "platform/named.h"

// Digit0, LetterA, Numpad0 and F1 start runs: '0' .. '9', 'A' .. 'Z',
// 96 .. 105, 112 .. 123. A key none of these names still counts as a key:
// it gets a code of its own from OtherKeys up.
#define VM_VIRTUAL_KEYS(X)                                                                                     \
    X(Backspace, 8) X(Tab, 9) X(Enter, 13) X(Shift, 16) X(Control, 17) X(Alt, 18) X(Pause, 19) X(CapsLock, 20) \
    X(Escape, 27) X(Space, 32) X(PageUp, 33) X(PageDown, 34) X(End, 35) X(Home, 36) X(Left, 37) X(Up, 38)      \
    X(Right, 39) X(Down, 40) X(Insert, 45) X(Delete, 46)                                                       \
    X(Digit0, '0') X(LetterA, 'A') X(Numpad0, 96) X(F1, 112) X(OtherKeys, 0x100)

namespace vm::vk {
VM_VIRTUAL_KEYS(VM_NAMED_CONSTANT)
inline constexpr Named kNames[] = {VM_VIRTUAL_KEYS(VM_NAMED_ENTRY)};
}  // namespace vm::vk
