#pragma once

namespace kestrune {

// Assistive technology reads the layer list as a list whose items are the rows themselves, each
// with its switch and texts inside: Qt's own item-view interface shows only the cells, so the
// check boxes the rows hold would be out of its reach. Installs the interfaces once; main thread.
void installLayerListAccessibility();

} // namespace kestrune
