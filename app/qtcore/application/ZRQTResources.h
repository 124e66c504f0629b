#pragma once

// Registers the library's images (":/submodules/qt-core/images"). The
// library is linked statically, so its resources are registered by this call
// rather than by a static initialiser that the linker could drop; repeated
// calls are cheap. GUI thread.
void ZRQTLoadLibraryResources();
