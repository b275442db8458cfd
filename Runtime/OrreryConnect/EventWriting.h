#pragma once
// Small writers for the analytics records' JSON members: the writer takes
// values by reference, so these write copies of const fields.
#include "Modules/JSONSerialize/JSONSerialize.h"

#include <vector>

namespace OrreryEngine
{
namespace Connect
{
namespace event_writing
{
template <class T> void Put(JSONWrite& writer, const char* key, T value)
{
    writer.Transfer(value, key);
}
inline void PutText(JSONWrite& writer, const char* key, const core::string& text)
{
    core::string copy(text);
    writer.Transfer(copy, key);
}
inline void PutTextIfAny(JSONWrite& writer, const char* key, const core::string& text)
{
    if (!text.empty())
        PutText(writer, key, text);
}
inline void PutTextsIfAny(JSONWrite& writer, const char* key, const std::vector<core::string>& texts)
{
    if (texts.empty())
        return;
    std::vector<core::string> copy(texts);
    writer.Transfer(copy, key);
}
} // namespace event_writing
} // namespace Connect
} // namespace OrreryEngine
