#pragma once

// The state of a pipeline unit. A unit is Paused right after a successful
// initialisation and never starts Running by itself.

#include <cstdint>

enum class ZRAVUnitState : int32_t
{
    Uninitialized = 0,
    Paused = 1,
    Running = 2,
};

// "Uninitialized", "Paused", "Running"; "???" for any other value.
const char* GetUnitStateName(ZRAVUnitState state);
