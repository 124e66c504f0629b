#pragma once

// Lenient readers of one member of a JSON value: the member when the value
// is an object holding it with the wanted type, otherwise the default.
// Any thread; no state.

#include <string>

#include <nlohmann/json.hpp>

// An integer, unsigned or floating number, taken at single precision.
float JsonNumberOrDefault(const nlohmann::json& value, const std::string& member, float fallback);
std::string JsonStringOrDefault(const nlohmann::json& value, const std::string& member, const std::string& fallback);
bool JsonBoolOrDefault(const nlohmann::json& value, const std::string& member, bool fallback);
