#pragma once

// UTF-8 / UTF-16 helpers of the platform layer (internal).

#include <cstddef>
#include <string>

namespace mixora::platform
{

std::string ToUtf8(const char16_t* text);
std::string ToUtf8(const std::u16string& text);
std::u16string ToUtf16(const std::string& text);
size_t U16Length(const char16_t* text);
// ASCII case-insensitive comparison, as registry and class names compare.
bool U16EqualsNoCase(const std::u16string& a, const std::u16string& b);
std::u16string U16Lower(std::u16string text);
std::u16string U16Upper(std::u16string text);
std::string AsciiLower(std::string text);

// Copies text with its terminator into a buffer of `capacity` units; false
// (and an empty, terminated buffer when it has room) when it does not fit.
bool CopyU16(const std::u16string& text, char16_t* buffer, size_t capacity);

} // namespace mixora::platform
