#pragma once

// The calling thread's last Windows error as text: the code in decimal,
// ": " and the system's message without its line end ("5: Access was
// denied."); empty when the last error is 0.

#include <string>

std::string ZonResult_GetLastErrorText();
