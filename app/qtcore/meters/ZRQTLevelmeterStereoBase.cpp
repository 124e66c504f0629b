#include "ZRQTLevelmeterStereoBase.h"

// The interface is abstract; this unit carries its meta-object.
