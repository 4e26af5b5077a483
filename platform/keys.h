// The virtual-key codes of the keyboard the game was written against: what
// every backend turns its keys, pad buttons and clicks into, and what the
// game's key handler reads.
#pragma once

namespace vm::vk {

constexpr int Backspace = 8, Tab = 9, Enter = 13, Shift = 16, Control = 17, Alt = 18, Pause = 19, CapsLock = 20,
              Escape = 27, Space = 32, PageUp = 33, PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38,
              Right = 39, Down = 40, Insert = 45, Delete = 46;
constexpr int Digit0 = '0';     // '0' .. '9'
constexpr int LetterA = 'A';    // 'A' .. 'Z'
constexpr int Numpad0 = 96;     // 96 .. 105
constexpr int F1 = 112;         // 112 .. 123
// A key the table above has no code for still counts as a key: it gets a
// code of its own from here up.
constexpr int OtherKeys = 0x100;

}  // namespace vm::vk
