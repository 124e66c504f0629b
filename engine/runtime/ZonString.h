#pragma once

// Text helpers of the runtime: character-set conversion, the strict UTF-8
// check, UTF-8 <-> UTF-16 conversion and locale-independent number reading.
// Text inside the runtime is UTF-8; UTF-16 text is char16_t. Every function
// here is thread-safe and logs nothing.

#include <cstddef>
#include <string>
#include <string_view>

// Code pages selected by the charset names that ZonString_ConvertString2
// understands.
constexpr unsigned kZonCodePageUtf16LE = 1200;
constexpr unsigned kZonCodePageUtf16BE = 1201;
constexpr unsigned kZonCodePageUtf8 = 65001;

// The code page of a charset name ("ISO-8859-1", "CP1252", "UTF-16LE", ...).
// Names are compared exactly and case-sensitively; a null or unknown name
// selects UTF-8 (65001).
unsigned ZonString_GetCodePage(const char* charsetName);

// Converts sourceLength bytes of source from sourceCharset into destination
// (destinationSize bytes) in destinationCharset and terminates the result
// (a 16-bit terminator for UTF-16 targets). Ill-formed input becomes U+FFFD;
// a character that a single- or double-byte target cannot hold becomes '?'.
// False when an argument is null, the source is empty, the destination is
// too small (it then holds as much of the text as fits, terminated), or the
// destination is "UTF-16BE"/"UCS-2BE" (never offered as a target).
bool ZonString_ConvertString2(const void* source, size_t sourceLength, const char* sourceCharset, void* destination,
                              size_t destinationSize, const char* destinationCharset);

// True when the bytes are well-formed UTF-8 (the Unicode standard's table of
// well-formed sequences: no overlongs, no surrogates, nothing above
// U+10FFFF). An empty sequence is well-formed; null with a length above 0 is
// not.
bool ZonString_IsValidUtf8(const char* bytes, size_t length);
bool ZonString_IsValidUtf8(std::string_view text);

// UTF-8 to UTF-16. Each maximal ill-formed subsequence becomes one U+FFFD.
std::u16string ZonString_Utf8ToUtf16(std::string_view text);
// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string ZonString_Utf16ToUtf8(std::u16string_view text);

// Byte comparisons; false when the prefix or suffix is longer than the text.
bool ZonString_StartsWith(const std::string& text, const std::string& prefix);
bool ZonString_EndsWith(const std::string& text, const std::string& suffix);

// Reads a floating-point number as scanf's "%lg" does, but always in the C
// locale, so the decimal point is a dot whatever the process locale is.
// Leading white space is skipped. On success stores the value (infinity for
// an overflow) and, when end is given, where reading stopped; when nothing
// can be read, stores 0, end = text, and returns false.
bool ZonString_ParseDouble(const char* text, double* value, const char** end = nullptr);
