// Numbers that have names. A list of them is written once, as
//     #define VM_THINGS(X) X(Name, value) X(Other, value) ...
// and made into constants (VM_NAMED_CONSTANT) and into a table of names
// and values (VM_NAMED_ENTRY) for what must hand them on by name: the
// page's script is made from these tables, the test walks read them.
#pragma once

namespace vm {

struct Named {
    const char* name;
    int value;
};

}  // namespace vm

#define VM_NAMED_CONSTANT(name, value) inline constexpr int name = value;
#define VM_NAMED_ENTRY(name, value) ::vm::Named{#name, value},
