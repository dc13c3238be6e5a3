#pragma once

namespace kestrune {

// The accessible interfaces of a MenuButton, its menu and the menu's items, installed once; main
// thread.
void installMenuButtonAccessibility();

} // namespace kestrune
