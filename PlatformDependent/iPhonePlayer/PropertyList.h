#pragma once
// A small reader of XML property lists, for the few the player reads itself
// (the embedded provisioning profile). It knows dict, key, array, string,
// integer, true, false, data and date; anything else is an error.
//
//   plist::Value root;
//   core::string error;
//   if (!plist::ParseXmlPropertyList(text, length, root, error))
//       ErrorStringMsg("profile: %s", error.c_str());
//   else if (const plist::Value* all = root.ObjectForKey("ProvisionsAllDevices"))
//       bool everyDevice = all->IsTrue();
//
// Hostile input is refused, not trusted: the text is at most kMaxTextSize
// bytes, nesting at most kMaxDepth levels, every value's storage is bounded by
// the text it came from, and entity declarations are not read.
#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plist
{
constexpr size_t kMaxTextSize = 1024u * 1024u;
constexpr int kMaxDepth = 64;

class Value
{
public:
    enum Kind
    {
        kString,
        kInteger,
        kBoolean,
        kData,
        kDate,
        kArray,
        kDictionary
    };

    Kind GetKind() const { return m_Kind; }
    // The text of a string or a date (as written), the bytes of data.
    const core::string& GetText() const { return m_Text; }
    int64_t GetInteger() const { return m_Integer; }
    // True only for a <true/> value.
    bool IsTrue() const { return m_Kind == kBoolean && m_Boolean; }
    // Elements of an array, values of a dictionary (in file order); 0 otherwise.
    size_t GetCount() const { return m_Items.size(); }
    const Value& GetItem(size_t index) const { return m_Items[index]; }
    // The dictionary's key of item `index`.
    const core::string& GetKey(size_t index) const { return m_Keys[index]; }
    // The dictionary's value for `key` (the last one when repeated); null when
    // this is no dictionary or the key is absent.
    const Value* ObjectForKey(const char* key) const;

private:
    friend class XmlPropertyListParser;

    Kind m_Kind = kString;
    bool m_Boolean = false;
    int64_t m_Integer = 0;
    core::string m_Text;
    std::vector<Value> m_Items;
    std::vector<core::string> m_Keys;
};

// Parses a whole XML property list (declaration, document type and comments
// allowed around the <plist> element). False with a reason on any fault;
// `outRoot` is then unspecified.
bool ParseXmlPropertyList(const char* text, size_t length, Value& outRoot, core::string& outError);
} // namespace plist
