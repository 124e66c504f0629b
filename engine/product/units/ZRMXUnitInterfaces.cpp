#include "ZRMXInputInterface.h"
#include "ZRMXOutputInterface.h"

// The interfaces' destructors live here so that their type information is
// emitted once, in the engine.
ZRMXInputInterface::~ZRMXInputInterface() = default;
ZRMXOutputInterface::~ZRMXOutputInterface() = default;
