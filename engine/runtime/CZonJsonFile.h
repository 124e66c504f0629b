#pragma once

// Reading and writing JSON documents as files. Paths are UTF-8. Both
// functions report failure only by their result.

#include "TJSON.h"

#include <cstdint>
#include <string>

class CZonJsonFile
{
public:
    // Reads and parses the whole file into json. False when the path is not
    // well-formed UTF-8, the file cannot be opened or read, or it is empty;
    // json is then left as it was. The text need not be valid JSON: what the
    // parser keeps is the result.
    static bool ImportFromFile(const std::string& path, TJSON& json);
    // Writes the document (indentLevel as for TJSON::ExportString; the engine
    // passes a level holding 0). True when every byte was written.
    static bool ExportToFile(const std::string& path, const TJSON& json, int32_t* indentLevel);
};
