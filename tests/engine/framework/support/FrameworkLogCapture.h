#pragma once

// Captures the debug-log lines of a test (the runtime's capture of the
// debugger output) and answers questions about them.

#include <string>
#include <vector>

#include "../../runtime/support/ZonLogCapture.h"

class FrameworkLogCapture : public ZonLogCapture
{
public:
    // Lines that contain every one of the given parts.
    std::vector<std::string> LinesWith(const std::vector<std::string>& parts)
    {
        std::vector<std::string> found;
        for (const std::string& line : Texts())
        {
            bool all = true;
            for (const std::string& part : parts)
                all = all && line.find(part) != std::string::npos;
            if (all)
                found.push_back(line);
        }
        return found;
    }
};
