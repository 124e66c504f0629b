#pragma once

// Marks a class or function of the engine's exported surface. The engine is
// built with hidden visibility, so only what carries this macro is visible
// to the program. Runtime classes never carry it: the program compiles its
// own copy of the runtime.
#define MIXORA_API __attribute__((visibility("default")))
