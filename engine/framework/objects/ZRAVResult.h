#pragma once

// The result of nearly every engine operation. It crosses the library
// boundary: the program constructs, copies and tests results itself.
//
// Results are made, copied and tested on every buffer of the audio path, so
// a result without a message is three numbers and an empty pointer: copying
// it touches no heap and no counter. A message, once formatted, is never
// changed; copies share it.

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

#include "MixoraExport.h"

// Which kind of foreign code a result carries.
enum ZRAVResultCustomType : int32_t
{
    ZRAVResultCustomTypeNone = 0,
    ZRAVResultCustomTypeHresult = 1,
    ZRAVResultCustomTypeWinError = 2,
    ZRAVResultCustomTypeMainConcept = 3,
};

class MIXORA_API ZRAVResult
{
public:
    // Positive codes are successes, 0 and negative codes failures.
    static constexpr int Ok = 1;
    static constexpr int OkNoDataChanged = 2;
    static constexpr int OkFileNotFound = 3;
    static constexpr int OkButIncomplete = 4;
    static constexpr int ErrCustom = 0;
    static constexpr int ErrUnknown = -1;
    static constexpr int ErrNullPointer = -2;
    static constexpr int ErrNotImplemented = -3;
    static constexpr int ErrInvalidCast = -4;
    static constexpr int ErrNotInitialized = -5;
    static constexpr int ErrInsufficientMemory = -6;
    static constexpr int ErrInvalidState = -7;
    static constexpr int ErrInvalidParameter = -8;
    static constexpr int ErrInvalidFormat = -9;
    static constexpr int ErrEncoder = -10;
    static constexpr int ErrVideoScaler = -11;
    static constexpr int ErrNoData = -12;
    static constexpr int ErrNotFound = -13;
    static constexpr int ErrConversionFailed = -14;
    static constexpr int ErrNotSupported = -15;
    static constexpr int ErrTimeOut = -16;
    static constexpr int ErrOutOfRange = -17;
    static constexpr int ErrResourceNotAvail = -18;
    static constexpr int ErrCouldNotOpenFile = -100;
    static constexpr int ErrInvalidPath = -101;
    static constexpr int ErrUnknownUnit = -200;
    static constexpr int ErrInvalidOperation = -300;

    ZRAVResult() : m_code(ErrCustom), m_customType(ZRAVResultCustomTypeNone), m_customCode(0) {}
    ZRAVResult(int code) : m_code(code), m_customType(ZRAVResultCustomTypeNone), m_customCode(0) {}
    // The message is formatted printf-style when format is not null.
    ZRAVResult(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    ZRAVResult(ZRAVResultCustomType customType, int64_t customCode);
    ZRAVResult(ZRAVResultCustomType customType, int64_t customCode, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // A moved-from result keeps its values: moving is copying.
    ZRAVResult(const ZRAVResult& other) = default;
    ~ZRAVResult() = default;

    ZRAVResult& operator=(const ZRAVResult& other) = default;
    // Sets the code and resets the custom type; custom code and message stay.
    ZRAVResult& operator=(int code)
    {
        m_code = code;
        m_customType = ZRAVResultCustomTypeNone;
        return *this;
    }

    bool operator==(int code) const { return m_code == code; }
    bool operator!=(int code) const { return m_code != code; }
    // Messages are not compared.
    bool operator==(const ZRAVResult& other) const;
    bool operator!=(const ZRAVResult& other) const;

    // Stores an HRESULT or a Windows error number. Only the low 32 bits of
    // the value count; they are stored sign-extended.
    void FromHresult(long value);
    void FromHresult(long value, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void FromWinError(long value);
    void FromWinError(long value, const char* format, ...) __attribute__((format(printf, 3, 4)));

    bool Succeeded() const;
    bool Failed() const;

    int GetResultCode() const { return m_code; }
    ZRAVResultCustomType GetCustomResultType() const;
    int64_t GetCustomResultCode() const;

    std::string GetResultCodeString() const;
    static std::string GetResultCodeString(int code);

    std::string toString() const;

    // The message when one was set, else toString(). Both spellings are
    // exported; GetMessageW is the one the program imports.
    std::string GetMessageW() const;
    std::string GetMessage() const;

    // Formats the text and logs it with this result's text behind it: at ERR
    // when the result failed, at INF (Log only) when it succeeded. The format
    // must be a constant; outside text goes in as a "%s" argument.
    void Log(std::string format, ...) const;
    void LogError(std::string format, ...) const;

protected:
    void SetMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    void SetMessageV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    void LogInternal(const std::string& text, bool logSuccess) const;

    int32_t m_code;
    ZRAVResultCustomType m_customType;
    int64_t m_customCode;
    // Empty when no message was set or the formatted text was empty.
    std::shared_ptr<const std::string> m_message;
};
