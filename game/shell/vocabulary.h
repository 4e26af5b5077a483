// The game's numbers by name. The fields that hold them stay plain ints,
// as the traces and the state dump show them; these are their values.
#pragma once
#include <span>

#include "platform/named.h"

// What a key leaves in `keyCode` for the next tick to take (0: nothing to take).
#define VM_GAME_KEYS(X) X(None, 0) X(Up, 2) X(Down, 4) X(Enter, 5) X(Shift, 6) X(Left, 7) X(Right, 8) X(Other, 20)

// What a tick of the main timer runs (`tickMode`, set by 総合).
#define VM_TICK_MODES(X) X(Nothing, 0) X(Selecting, 3) X(Scene, 4) X(Switch, 6) X(Credits, 7)

// The selection screen that takes the keys while `tickMode` is Selecting
// (`selectScreen`). The settings screen has two pages.
#define VM_SCREENS(X) X(MainMenu, 3) X(Collection, 4) X(Submenu, 5) X(SettingsSpeed, 12) X(SettingsFont, 23)

// The scenes (`eventNo`, started by evttr).
#define VM_SCENES(X)                                                                                             \
    X(Rights, 1) X(Title, 2) X(Greeting, 3) X(Lecture, 4) X(ComingSoon, 5) X(SpoilerGuard, 6) X(Anthology1, 7)   \
    X(Anthology1Costume, 8) X(Anthology2, 9) X(Anthology2Costume, 10) X(Anthology3, 11) X(Anthology3Costume, 12) \
    X(PortraitCopy, 1024)

// The screen switches (`switchNo`, started by evttr2): into and out of the
// menus, the collection and the credits, and from a collection cell to its scene.
#define VM_SWITCHES(X)                                                                                             \
    X(IntoCredits, 1) X(IntoMenu, 2) X(OutOfMenu, 3) X(OutOfCredits, 4) X(IntoCollection, 5) X(OutOfCollection, 6) \
    X(ChosenScene, 7) X(IntoSubmenu, 8) X(OutOfSubmenu, 9)

// Rows of the director's column (0) of the scenario that the portrait copy
// shows one by one, beside the rows it reads in order (27 to 34).
#define VM_COPY_ROWS(X)                                                                          \
    X(CopyThanks, 23) X(CopyOffer, 24) X(CopyWhenReady, 25) X(CopyDone, 26)                      \
    X(CopyNoMedium, 35) X(CopyWriteProtected, 36) X(CopyMediumFull, 37) X(CopyBadDisk, 38)       \
    X(CopyReadOnlyFile, 39) X(CopyNoTarget, 40) X(CopyGameFileMissing, 41) X(CopyDriveError, 42) \
    X(CopyGivenUp, 43) X(Copying, 44) X(CopyRetry, 45) X(CopyFailed, 46)

namespace vm {

namespace key {
VM_GAME_KEYS(VM_NAMED_CONSTANT)
inline constexpr Named kNames[] = {VM_GAME_KEYS(VM_NAMED_ENTRY)};
}  // namespace key

namespace tick {
VM_TICK_MODES(VM_NAMED_CONSTANT)
inline constexpr Named kNames[] = {VM_TICK_MODES(VM_NAMED_ENTRY)};
}  // namespace tick

namespace screen {
VM_SCREENS(VM_NAMED_CONSTANT)
inline constexpr Named kNames[] = {VM_SCREENS(VM_NAMED_ENTRY)};
}  // namespace screen

namespace scene {
VM_SCENES(VM_NAMED_CONSTANT)
inline constexpr Named kNames[] = {VM_SCENES(VM_NAMED_ENTRY)};
}  // namespace scene

namespace sw {
VM_SWITCHES(VM_NAMED_CONSTANT)
inline constexpr Named kNames[] = {VM_SWITCHES(VM_NAMED_ENTRY)};
}  // namespace sw

namespace row {
VM_COPY_ROWS(VM_NAMED_CONSTANT)
}  // namespace row

// Each named field of the state dump with the names of its values.
struct NamedField {
    const char* group;  // the namespace above
    const char* field;  // as the state dump names it
    std::span<const Named> names;
};
inline constexpr NamedField kNamedFields[] = {
    {"key", "keyCode", key::kNames},     {"tick", "tickMode", tick::kNames}, {"screen", "selectScreen", screen::kNames},
    {"scene", "eventNo", scene::kNames}, {"sw", "switchNo", sw::kNames},
};

}  // namespace vm
