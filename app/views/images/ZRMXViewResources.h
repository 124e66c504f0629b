#pragma once

// Registers the views' images (":/images"). The views are linked as a static
// library, so their resources are registered by this call rather than by a
// static initialiser that the linker could drop; repeated calls are cheap.
// GUI thread.
void ZRMXLoadViewResources();
