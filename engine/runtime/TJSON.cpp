/*
 * A handle holds one reference-counted CEJSON root, and every accessor and change forwards to it.
 * The constructors parse text or take a root by adopting or adding a reference, copies share the
 * root with one more reference, and the destructor releases it. No constructor leaves the root
 * null, so the methods never check for null. Scalar setters build a new value and hand its
 * reference to the root, while Append and SetObject share another handle's root. DumpTree and
 * ExportDump print the tree or its laid-out text.
 */
#include "TJSON.h"

#include "ZonLog.h"

#include <charconv>
#include <cstdio>

namespace
{
bool IsBlank(char c)
{
    // These are the four characters that JSON allows as whitespace.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Hands a new value to the root; a root of another kind drops it.
void SetNew(CEJSON* root, const std::string& key, CEJSON* value)
{
    // Passing true hands the new value's only reference to the root. Append and SetObject below
    // pass false, so the root adds its own reference to a value the caller keeps.
    root->Set(key, value, true);
}

void AppendNew(CEJSON* root, CEJSON* value)
{
    root->Append(value, true);
}
} // namespace

// The handle owns the reference the new object starts with.
TJSON::TJSON() : m_root(new CEJSONObject()) {}

TJSON::TJSON(const std::string& text) : m_root(nullptr)
{
    // Leading blanks are skipped only to pick the parser; parsing starts after them.
    size_t start = 0;
    while (start < text.size() && IsBlank(text[start]))
        ++start;
    const char* begin = text.c_str() + start;
    // An empty or all-blank text starts at the terminating NUL and is parsed as an object.
    m_root = *begin == '[' ? CEJSON::CreateArrayObject(begin) : CEJSON::CreateObject(begin);
}

TJSON::TJSON(const char* text) : m_root(CEJSON::CreateObject(text)) {}

TJSON::TJSON(CEJSON* root, bool adopt) : m_root(root)
{
    // A null root is replaced by a new undefined value.
    if (!m_root)
        m_root = new CEJSON();
    else if (!adopt)
        m_root->AddRef();
}

TJSON::TJSON(const TJSON& other) : m_root(other.m_root)
{
    m_root->AddRef();
}

TJSON& TJSON::operator=(const TJSON& other)
{
    // When both handles share one root, the counts are left as they are. Adding the new reference
    // before releasing the old one keeps the other root alive in case releasing ours would
    // otherwise free it, for example when it is a member of our tree.
    if (m_root != other.m_root)
    {
        other.m_root->AddRef();
        m_root->Release();
        m_root = other.m_root;
    }
    return *this;
}

TJSON::~TJSON()
{
    m_root->Release();
}

TJSON TJSON::CreateArray()
{
    return TJSON(new CEJSONArray(), true);
}

TJSON TJSON::Clone() const
{
    // The copy is parsed from text, so it shares no value with this tree.
    const std::string text = m_root->ExportString(nullptr);
    return TJSON(CEJSON::CreateContainer(text.c_str()), true);
}

bool TJSON::IsDefined() const
{
    return m_root->IsValid();
}
bool TJSON::IsString() const
{
    return m_root->IsString();
}
bool TJSON::IsBool() const
{
    return m_root->IsBool();
}
bool TJSON::IsInt() const
{
    return m_root->IsInt();
}
bool TJSON::IsDouble() const
{
    return m_root->IsDouble();
}
bool TJSON::IsObject() const
{
    return m_root->IsObject();
}
bool TJSON::IsArray() const
{
    return m_root->IsArray();
}
bool TJSON::IsNull() const
{
    return m_root->IsNull();
}
int32_t TJSON::GetType() const
{
    return m_root->GetType();
}
bool TJSON::IsValid() const
{
    return m_root->IsValid() && !m_root->IsNull();
}
const std::string& TJSON::GetString() const
{
    return m_root->GetString();
}
const char* TJSON::GetCString() const
{
    // The pointer refers to the root's string and stays usable only while that string is unchanged
    // and the root lives.
    return m_root->GetString().c_str();
}
bool TJSON::GetBool() const
{
    return m_root->GetBool();
}
int64_t TJSON::GetInt() const
{
    return m_root->GetInt();
}
double TJSON::GetDouble() const
{
    return m_root->GetDouble();
}
int64_t TJSON::GetDate(int32_t* offset) const
{
    return m_root->GetDate(offset);
}

void TJSON::AppendBool(bool value)
{
    AppendNew(m_root, new CEJSONBool(value));
}
void TJSON::SetBool(const std::string& key, bool value)
{
    SetNew(m_root, key, new CEJSONBool(value));
}
void TJSON::AppendInt(int64_t value)
{
    AppendNew(m_root, new CEJSONInt(value));
}
void TJSON::SetInt(const std::string& key, int64_t value)
{
    SetNew(m_root, key, new CEJSONInt(value));
}
void TJSON::AppendDouble(double value)
{
    AppendNew(m_root, new CEJSONDouble(value));
}
void TJSON::SetDouble(const std::string& key, double value)
{
    SetNew(m_root, key, new CEJSONDouble(value));
}
void TJSON::AppendString(const std::string& value)
{
    AppendNew(m_root, new CEJSONString(value));
}
void TJSON::SetString(const std::string& key, const std::string& value)
{
    SetNew(m_root, key, new CEJSONString(value));
}
void TJSON::SetDate(const std::string& key, int64_t value, int32_t offset)
{
    // FormatDate builds the text that the value and offset are stored as.
    SetNew(m_root, key, new CEJSONString(CEJSONString::FormatDate(value, offset)));
}

void TJSON::Append(const TJSON& value)
{
    // Passing false makes the root take its own reference, so the value stays shared with the
    // caller's handle.
    m_root->Append(value.GetRoot(), false);
}

void TJSON::SetObject(const std::string& key, const TJSON& value)
{
    m_root->Set(key, value.GetRoot(), false);
}

TJSON TJSON::Get(const std::string& key) const
{
    // The handle takes over the reference Get returns. A null result becomes a new undefined value
    // through the constructor.
    return TJSON(m_root->Get(key), true);
}
void TJSON::Remove(const std::string& key)
{
    m_root->Remove(key);
}
bool TJSON::Has(const std::string& key) const
{
    return m_root->Has(key);
}
std::vector<std::string> TJSON::GetKeys() const
{
    return m_root->GetKeys();
}
TJSON TJSON::GetAt(int index) const
{
    return TJSON(m_root->GetAt(index), true);
}
int TJSON::GetCount() const
{
    return m_root->GetCount();
}
void TJSON::RemoveAt(int index)
{
    m_root->RemoveAt(index);
}
bool TJSON::Contains(const TJSON& value) const
{
    return m_root->Contains(value.GetRoot());
}

std::string TJSON::ExportString(int32_t* indentLevel) const
{
    return m_root->ExportString(indentLevel);
}

void TJSON::ExportTo(const std::shared_ptr<CEJSONParseBuffer>& buffer, int32_t* indentLevel) const
{
    // A null buffer writes nothing.
    if (buffer)
        m_root->Write(indentLevel, buffer);
}

void TJSON::Export(std::string& text, int32_t* indentLevel) const
{
    text = m_root->ExportString(indentLevel);
}

void TJSON::SetKeyOrder(const std::vector<std::string>& keys)
{
    m_root->SetKeyOrder(keys);
}

void TJSON::DumpTree(const std::string& key, int32_t* level) const
{
    int32_t localLevel = 0;
    // The depth is shared through the recursion, and a local level stands in when the caller
    // passes none.
    int32_t* depth = level ? level : &localLevel;
    for (int32_t i = 0; i < *depth; ++i)
        std::printf("\t");
    if (!key.empty())
        std::printf("'%s': ", key.c_str());
    if (!IsDefined())
    {
        std::printf("<invalid>\n");
        return;
    }
    if (IsString())
        std::printf("String='%s' ", GetCString());
    if (IsBool())
        std::printf("Bool=%d ", GetBool() ? 1 : 0);
    if (IsInt())
        std::printf("Int=%lld ", static_cast<long long>(GetInt()));
    if (IsDouble())
    {
        // Six decimals as "%f" gives them, in the C locale.
        char text[512];
        // At most 511 characters are written. On overflow to_chars returns the end pointer, so the
        // terminator still lands inside the buffer.
        const std::to_chars_result result =
            std::to_chars(text, text + sizeof(text) - 1, GetDouble(), std::chars_format::fixed, 6);
        *result.ptr = '\0';
        std::printf("Double=%s ", text);
    }
    if (IsObject())
        std::printf("Object=%d ", GetCount());
    if (IsArray())
        std::printf("Array=%d ", GetCount());
    std::printf("\n");
    if (IsObject())
    {
        // Children print one tab deeper, and the level is restored afterwards for the caller.
        ++*depth;
        for (const std::string& member : GetKeys())
            Get(member).DumpTree(member, depth);
        --*depth;
    }
    else if (IsArray())
    {
        ++*depth;
        const int count = GetCount();
        for (int i = 0; i < count; ++i)
        {
            // Twenty-four bytes hold "#" and any int with its terminator.
            char name[24];
            std::snprintf(name, sizeof(name), "#%d", i);
            GetAt(i).DumpTree(name, depth);
        }
        --*depth;
    }
    std::fflush(stdout);
}

void TJSON::ExportDump(bool print, bool log) const
{
    // A level holding 0 asks for the tab-indented layout.
    int32_t level = 0;
    const std::string text = ExportString(&level);
    if (print)
        std::printf("%s\n", text.c_str());
    if (log)
        dbgprintf_(ZON_LOG_INF, "zon", "", "TJSON::ExportDump", "%s\n", text.c_str());
}

CEJSON* TJSON::GetRoot() const
{
    return m_root;
}
