/*
 * Gives the log name of each unit state, with a placeholder for values outside the enum.
 */
#include "ZRAVUnitState.h"

const char* GetUnitStateName(ZRAVUnitState state)
{
    switch (state)
    {
    case ZRAVUnitState::Uninitialized:
        return "Uninitialized";
    case ZRAVUnitState::Paused:
        return "Paused";
    case ZRAVUnitState::Running:
        return "Running";
    }
    return "???";
}
