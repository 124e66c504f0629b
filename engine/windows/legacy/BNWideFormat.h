#pragma once

// printf-style formatting and hexadecimal field scanning of UTF-16 text, with
// the meaning the Windows wide C runtime gives them: in a wide format "%s"
// takes a UTF-16 string and "%S" a narrow (UTF-8) one, "%c" a UTF-16 unit and
// "%C" a narrow character. The numeric conversions are those of printf.
// Thread-safe; nothing is logged.

#include "WinTypes.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

// The formatted text, at most maxUnits units (longer results are cut).
std::u16string BNFormatWideV(const WCHAR* format, va_list arguments, size_t maxUnits);
std::u16string BNFormatWide(size_t maxUnits, const WCHAR* format, ...);

// Length of a zero-terminated UTF-16 text, looking at no more than maxUnits
// units (maxUnits when no terminator is found within them).
size_t BNWideLength(const WCHAR* text, size_t maxUnits);

// Copies text into a buffer of size units, cut to size - 1 units and always
// terminated; nothing happens for size 0.
void BNWideCopy(WCHAR* destination, size_t size, const std::u16string& text);

// ASCII upper case of a UTF-16 text (other characters unchanged).
std::u16string BNWideUpper(const std::u16string& text);

// Matches text from its start against a scan format of literal units and
// "%<width>X" fields (as swscanf reads them: leading blanks skipped, an
// optional "0x", at most width hexadecimal digits, at least one). Each field
// is read into a 32-bit temporary and stored in the next of values (count
// entries). Returns the number of fields stored; scanning stops at the first
// mismatch.
int BNScanHexFields(const std::u16string& text, const char* format, uint32_t* values, int count);
