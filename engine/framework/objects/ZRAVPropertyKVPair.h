#pragma once

// A property key with a typed value: the unit of exchange between objects,
// their observers and the default handlers. Compiled into both the engine
// and the program.

#include <cstdint>
#include <string>
#include <vector>

#include "ZRCSizeInteger.h"

enum KVCPropertyType : int32_t
{
    KVCTypeNone = 0,
    KVCTypeInteger = 1,
    KVCTypeDouble = 2,
    KVCTypeString = 3,
    KVCTypeJSON = 4,
    KVCTypeSize = 5,
    KVCTypeBool = 6,
    KVCTypeData = 7,
    // An entry that only holds observers.
    KVCTypeObserver = 8,
};

enum KVCAccessMode : int32_t
{
    KVCAccessReadWrite = 0,
    KVCAccessReadOnly = 1,
    KVCAccessWriteOnly = 2,
};

struct ZRAVPropertyKVPair
{
    // Integer, Double and Bool values share these 8 bytes.
    union Value
    {
        int64_t intValue;
        double doubleValue;
        bool boolValue;
    };

    KVCPropertyType type = KVCTypeNone;
    std::string key;
    Value value = {0};
    ZRCSizeInteger size;
    // String and JSON values.
    std::string text;
    std::vector<uint8_t> data;

    ZRAVPropertyKVPair() = default;
    ZRAVPropertyKVPair(KVCPropertyType pairType, const std::string& pairKey) : type(pairType), key(pairKey) {}

    int64_t GetInt() const { return value.intValue; }
    double GetDouble() const { return value.doubleValue; }
    bool GetBool() const { return value.boolValue; }
    void SetInt(int64_t v) { value.intValue = v; }
    void SetDouble(double v) { value.doubleValue = v; }
    void SetBool(bool v)
    {
        value.intValue = 0;
        value.boolValue = v;
    }
};
