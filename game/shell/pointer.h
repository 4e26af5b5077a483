// The buttons of a click or a tap, as the backends report them.
#pragma once

namespace vm {

// Primary: the left mouse button, a one-finger tap. Secondary: the right
// button, a two-finger tap.
enum class PointerButton { Primary, Secondary };

}  // namespace vm
