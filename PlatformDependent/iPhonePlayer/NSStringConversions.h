#pragma once
// Engine strings to and from the platform's strings and dictionaries:
//
//   core::string name = CreateCppStringFromNSString(device.name);
//   NSDictionary info = CreateDictWithCapacity(2);
//   AddKeyValuePair(info, core::string("url"), url);   // info["url"] == url
//
// The platform's strings are UTF-8 std::strings here; the texts are copied as bytes.
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Runtime/Core/Containers/String.h"

#include <cstddef>

inline core::string CreateCppStringFromNSString(const std::string& text)
{
    return core::string(text.data(), text.size());
}

// A map has no capacity to reserve; the argument is kept for the callers' sake.
inline NSDictionary CreateDictWithCapacity(size_t)
{
    return NSDictionary();
}

inline void AddKeyValuePair(NSDictionary& dictionary, const core::string& key, const core::string& value)
{
    dictionary[std::string(key.c_str(), key.size())] = std::string(value.c_str(), value.size());
}
