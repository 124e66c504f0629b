#pragma once

// The handle through which engine code reads, builds and writes JSON
// documents. A handle holds one reference to a value of the tree, its root;
// copying a handle shares the tree, so a change made through any handle that
// reaches a shared value shows through every other.
//
// Not locked: one thread changes a document at a time. Handles may be copied
// and destroyed on different threads.

#include "CEJSON.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TJSON
{
public:
    // An empty object.
    TJSON();
    // After leading blanks, an opening bracket parses the text as an array;
    // anything else as an object.
    explicit TJSON(const std::string& text);
    // Always parsed as an object (a text that starts with a bracket gives an
    // empty object).
    explicit TJSON(const char* text);
    // A handle on root: adopt true takes over the caller's reference, false
    // adds one. A null root gives a new undefined value.
    TJSON(CEJSON* root, bool adopt);
    TJSON(const TJSON& other);
    TJSON& operator=(const TJSON& other);
    virtual ~TJSON();

    // A handle on a new empty array.
    static TJSON CreateArray();

    // A deep copy: the compact text of the root, parsed again.
    virtual TJSON Clone() const;
    // True for every kind of value, null included.
    virtual bool IsDefined() const;
    virtual bool IsString() const;
    virtual bool IsBool() const;
    virtual bool IsInt() const;
    virtual bool IsDouble() const;
    virtual bool IsObject() const;
    virtual bool IsArray() const;
    virtual bool IsNull() const;
    virtual int32_t GetType() const;
    // Defined and not null.
    virtual bool IsValid() const;
    virtual const std::string& GetString() const;
    virtual const char* GetCString() const;
    virtual bool GetBool() const;
    virtual int64_t GetInt() const;
    virtual double GetDouble() const;
    virtual int64_t GetDate(int32_t* offset = nullptr) const;

    // The Append calls change an array root, the Set calls an object root;
    // on any other root they change nothing.
    virtual void AppendBool(bool value);
    virtual void SetBool(const std::string& key, bool value);
    virtual void AppendInt(int64_t value);
    virtual void SetInt(const std::string& key, int64_t value);
    virtual void AppendDouble(double value);
    virtual void SetDouble(const std::string& key, double value);
    virtual void AppendString(const std::string& value);
    virtual void SetString(const std::string& key, const std::string& value);
    // Stores "/Date(value+offset)/".
    virtual void SetDate(const std::string& key, int64_t value, int32_t offset);
    // Share the other handle's root (one more reference).
    virtual void Append(const TJSON& value);
    virtual void SetObject(const std::string& key, const TJSON& value);

    // A handle on the member (shared), or on a new undefined value.
    virtual TJSON Get(const std::string& key) const;
    virtual void Remove(const std::string& key);
    virtual bool Has(const std::string& key) const;
    // The keys in ascending byte order.
    virtual std::vector<std::string> GetKeys() const;
    // A handle on the element (shared), or on a new undefined value.
    virtual TJSON GetAt(int index) const;
    virtual int GetCount() const;
    virtual void RemoveAt(int index);
    virtual bool Contains(const TJSON& value) const;

    // The root as text: indentLevel null gives compact text; a level
    // holding 0 lays the text out with tabs.
    virtual std::string ExportString(int32_t* indentLevel = nullptr) const;
    virtual void ExportTo(const std::shared_ptr<CEJSONParseBuffer>& buffer, int32_t* indentLevel) const;
    virtual void Export(std::string& text, int32_t* indentLevel) const;
    virtual void SetKeyOrder(const std::vector<std::string>& keys);

    // Prints the tree to standard output, one line per value.
    virtual void DumpTree(const std::string& key = std::string(), int32_t* level = nullptr) const;
    // The laid-out text, printed to standard output and/or written to the
    // debug log at INF.
    virtual void ExportDump(bool print, bool log) const;
    // The root, without a new reference.
    virtual CEJSON* GetRoot() const;

private:
    CEJSON* m_root;
};
