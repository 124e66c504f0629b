#pragma once

// Small functions of the runtime's lowest layer.

// The first hash-table size of the runtime's prime list that is not below n;
// 100663319 for anything larger.
int ZonHash_NextPrime(int n);

// 1 when the address lies on the calling thread's stack, 0 when it does not,
// -1 when that cannot be told.
int ZonMemory_IsOnStack(const void* address);

// Suspends the calling thread for that many milliseconds (0 yields).
void ZonThread_Sleep(int milliseconds);

// The system's id of the calling thread.
int ZonThread_GetCurrentThreadId();

// Finds the type name inside a decorated signature text (a template
// argument, without leading digits and a leading "class ", "struct ",
// "union " or "enum "). Returns a pointer into the unchanged text and the
// name's length in *length; the name is not terminated.
const char* ZonType_ExtractTypeName(const char* text, int* length);
