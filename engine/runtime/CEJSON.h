#pragma once

// The runtime's JSON value tree: reference-counted values, a lenient parser
// that never throws and stops quietly at the first thing it cannot read, and
// a writer of compact or tab-indented text.
//
// Reference counts are atomic, so values may be shared between threads; a
// tree itself has no lock: one thread changes it at a time, and nobody reads
// it meanwhile.

#include "CEJSONParseBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

enum CEJSONType : int32_t
{
    kCEJSONDestroyed = -1,
    kCEJSONUndefined = 0,
    kCEJSONNull = 1,
    kCEJSONBool = 2,
    kCEJSONInt = 3,
    kCEJSONDouble = 4,
    kCEJSONString = 5,
    kCEJSONArray = 6,
    kCEJSONObject = 7,
};

// Containers deeper than this end a parse like any other parse problem.
constexpr int kCEJSONMaxDepth = 512;

// The base of every value. On its own it is the undefined value, given out
// for members and elements that do not exist.
class CEJSON
{
public:
    CEJSON();
    CEJSON(const CEJSON&) = delete;
    CEJSON& operator=(const CEJSON&) = delete;

    virtual bool IsValid() const;
    virtual bool IsString() const;
    virtual bool IsBool() const;
    virtual bool IsInt() const;
    virtual bool IsDouble() const;
    virtual bool IsObject() const;
    virtual bool IsArray() const;
    virtual bool IsNull() const;
    virtual int32_t GetType() const;
    virtual const std::string& GetString() const;
    virtual bool GetBool() const;
    virtual int64_t GetInt() const;
    virtual double GetDouble() const;
    // Reads a "/Date(value+offset)/" text; 0 for anything else. The offset is
    // stored only when the text holds one.
    virtual int64_t GetDate(int32_t* offset = nullptr) const;
    // Member or element with one more reference (the caller releases it), or
    // a new undefined value.
    virtual CEJSON* Get(const std::string& key) const;
    virtual CEJSON* GetAt(int index) const;
    virtual bool Has(const std::string& key) const;
    // All keys in ascending byte order.
    virtual std::vector<std::string> GetKeys() const;
    // adopt true: the container takes over the caller's reference; false:
    // it adds its own. A value that this kind cannot hold is released when
    // adopt is true and ignored otherwise.
    virtual void Set(const std::string& key, CEJSON* value, bool adopt);
    virtual void Append(CEJSON* value, bool adopt);
    virtual int GetCount() const;
    virtual void Remove(const std::string& key);
    virtual void RemoveAt(int index);
    virtual bool Contains(const CEJSON* value) const;
    virtual bool EqualsShallow(const CEJSON* other) const;
    virtual bool Equals(const CEJSON* other) const;
    virtual bool NotEquals(const CEJSON* other) const;
    // Keys in this list are written before the others.
    virtual void SetKeyOrder(const std::vector<std::string>& keys);
    virtual ~CEJSON();
    // Appends the value as text. indentLevel null writes compact text;
    // otherwise the text is laid out with tabs from the level it points to.
    virtual void Write(int32_t* indentLevel, const std::shared_ptr<CEJSONParseBuffer>& buffer) const;

    void AddRef() const;
    // Drops one reference; the value is deleted when none is left.
    void Release() const;
    int32_t GetRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

    // Parse a text whose first non-blank character opens an object (an
    // array); any other text, or null, gives an empty container. The result
    // holds one reference. complete (when given) tells whether the text was
    // one well-read container followed by blanks only.
    static CEJSON* CreateObject(const char* text, bool* complete = nullptr);
    static CEJSON* CreateArrayObject(const char* text, bool* complete = nullptr);
    // Parses any single value (object, array or scalar) by the same rules.
    // Gives a new undefined value when none can be read.
    static CEJSON* CreateValue(const char* text, bool* complete = nullptr);
    // Parses text as TJSON does: an opening bracket (after blanks) makes an
    // array, anything else an object.
    static CEJSON* CreateContainer(const char* text);

    // Writes the value into a new buffer and returns the text.
    std::string ExportString(int32_t* indentLevel = nullptr) const;

protected:
    explicit CEJSON(CEJSONType type);

    CEJSONType m_type;

private:
    mutable std::atomic<int32_t> m_refCount;
};

class CEJSONNull : public CEJSON
{
public:
    CEJSONNull();
    bool IsValid() const override;
    bool IsNull() const override;
    void Write(int32_t* indentLevel, const std::shared_ptr<CEJSONParseBuffer>& buffer) const override;
};

class CEJSONBool : public CEJSON
{
public:
    explicit CEJSONBool(bool value);
    bool IsValid() const override;
    bool IsBool() const override;
    bool GetBool() const override;
    int64_t GetInt() const override;
    double GetDouble() const override;
    void Write(int32_t* indentLevel, const std::shared_ptr<CEJSONParseBuffer>& buffer) const override;

private:
    bool m_value;
};

class CEJSONInt : public CEJSON
{
public:
    explicit CEJSONInt(int64_t value);
    bool IsValid() const override;
    bool IsInt() const override;
    bool GetBool() const override;
    int64_t GetInt() const override;
    double GetDouble() const override;
    void Write(int32_t* indentLevel, const std::shared_ptr<CEJSONParseBuffer>& buffer) const override;

private:
    int64_t m_value;
};

class CEJSONDouble : public CEJSON
{
public:
    explicit CEJSONDouble(double value);
    bool IsValid() const override;
    bool IsDouble() const override;
    bool GetBool() const override;
    int64_t GetInt() const override;
    double GetDouble() const override;
    void Write(int32_t* indentLevel, const std::shared_ptr<CEJSONParseBuffer>& buffer) const override;

private:
    double m_value;
};

class CEJSONString : public CEJSON
{
public:
    explicit CEJSONString(std::string value);
    bool IsValid() const override;
    bool IsString() const override;
    const std::string& GetString() const override;
    bool GetBool() const override;
    int64_t GetInt() const override;
    double GetDouble() const override;
    void Write(int32_t* indentLevel, const std::shared_ptr<CEJSONParseBuffer>& buffer) const override;

    // The date text of a value and an offset.
    static std::string FormatDate(int64_t value, int32_t offset);

private:
    std::string m_value;
};

class CEJSONArray : public CEJSON
{
public:
    CEJSONArray();
    ~CEJSONArray() override;
    bool IsValid() const override;
    bool IsArray() const override;
    CEJSON* GetAt(int index) const override;
    void Append(CEJSON* value, bool adopt) override;
    int GetCount() const override;
    void RemoveAt(int index) override;
    bool Contains(const CEJSON* value) const override;
    bool Equals(const CEJSON* other) const override;
    void Write(int32_t* indentLevel, const std::shared_ptr<CEJSONParseBuffer>& buffer) const override;

    // The element without a new reference; null when out of range.
    const CEJSON* PeekAt(int index) const;

private:
    std::vector<CEJSON*> m_items;
};

class CEJSONObject : public CEJSON
{
public:
    CEJSONObject();
    ~CEJSONObject() override;
    bool IsValid() const override;
    bool IsObject() const override;
    CEJSON* Get(const std::string& key) const override;
    bool Has(const std::string& key) const override;
    std::vector<std::string> GetKeys() const override;
    void Set(const std::string& key, CEJSON* value, bool adopt) override;
    int GetCount() const override;
    void Remove(const std::string& key) override;
    bool Equals(const CEJSON* other) const override;
    void SetKeyOrder(const std::vector<std::string>& keys) override;
    void Write(int32_t* indentLevel, const std::shared_ptr<CEJSONParseBuffer>& buffer) const override;

    // The member without a new reference; null when missing.
    const CEJSON* Peek(const std::string& key) const;

private:
    std::unordered_map<std::string, CEJSON*> m_members;
    std::vector<std::string> m_keyOrder;
};

// The writer's text escaping: appends the terminated text escaped for a
// JSON string (without the quotes).
void TJSON_EscapeString(const char* text, CEJSONParseBuffer& buffer);
// Reads the escape after a backslash at *cursor (moving past it) and
// appends what it stands for.
void TJSON_UnescapeCharacter(const char*& cursor, CEJSONParseBuffer& buffer);
// Bytes from text that form whole multi-byte UTF-8 sequences, one after
// another.
int TJSON_CountUtf8Bytes(const char* text);
