/*
 * Filters the recorded calls by name and turns each kind of argument into short text. The text
 * leaves out whatever changes between runs, such as addresses, so a test can compare a whole call
 * with a fixed string. Larger formatters build on the smaller ones: a target setup prints its
 * surfaces through the surface overload, and a colour prints its channels through the double
 * overload.
 */
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"

#include "Runtime/Math/Color.h"

#include <cstdio>

std::vector<std::string> RecordingGfxDevice::CallNames(std::initializer_list<const char*> names) const
{
    std::vector<std::string> result;
    for (const Call& call : m_Calls)
    {
        // An empty list makes every call wanted from the start. Otherwise one equal name is
        // enough, and the calls keep the order in which they were recorded.
        bool wanted = names.size() == 0;
        for (const char* name : names)
            wanted = wanted || call.name == name;
        if (wanted)
            result.push_back(call.ToString());
    }
    return result;
}

std::string FormatRecordedArg(bool value)
{
    return value ? "true" : "false";
}

std::string FormatRecordedArg(int64_t value)
{
    return std::to_string(value);
}

std::string FormatRecordedArg(uint64_t value)
{
    return std::to_string(value);
}

std::string FormatRecordedArg(double value)
{
    char text[32];
    // %g drops trailing zeros and keeps six significant digits, so 1.0 becomes "1" and 0.5 stays
    // "0.5".
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

std::string FormatRecordedArg(const char* value)
{
    // The quotes keep an empty string, printed as two quotes, apart from a null pointer.
    return value != nullptr ? std::string("\"") + value + "\"" : "null";
}

std::string FormatRecordedArg(const void* value)
{
    return value != nullptr ? "ptr" : "null";
}

std::string FormatRecordedArg(const RectT<int>& value)
{
    return "(" + std::to_string(value.x) + "," + std::to_string(value.y) + "," + std::to_string(value.width) + "," +
           std::to_string(value.height) + ")";
}

std::string FormatRecordedArg(const ColorRGBAf& value)
{
    return "(" + FormatRecordedArg(double(value.r)) + "," + FormatRecordedArg(double(value.g)) + "," +
           FormatRecordedArg(double(value.b)) + "," + FormatRecordedArg(double(value.a)) + ")";
}

std::string FormatRecordedArg(TextureID value)
{
    return "tex" + std::to_string(value.m_ID);
}

std::string FormatRecordedArg(ComputeBufferID value)
{
    return "buf" + std::to_string(value.m_ID);
}

std::string FormatRecordedArg(const RenderSurfaceHandle& value)
{
    // A handle without an object has no size to print, so this test must come before the reads
    // below.
    if (value.object == nullptr)
        return "none";
    // The back buffer flag wins over the colour flag. A 64 by 32 colour surface that is not a back
    // buffer gives "color64x32".
    return std::string(value.object->backBuffer ? "backbuffer" : (value.object->colorSurface ? "color" : "depth")) +
           std::to_string(value.object->width) + "x" + std::to_string(value.object->height);
}

std::string FormatRecordedArg(const GfxRenderTargetSetup& value)
{
    std::string result = "{";
    // Prints at most eight colours, whatever colorCount says. One 64 by 64 colour without depth
    // gives "{color64x64 depth none mip 0}".
    for (int i = 0; i < value.colorCount && i < 8; ++i)
        result += FormatRecordedArg(value.color[i]) + " ";
    return result + "depth " + FormatRecordedArg(value.depth) + " mip " + std::to_string(value.mipLevel) + "}";
}

std::string FormatRecordedArg(const DrawBuffersRange* value)
{
    if (value == nullptr)
        return "null";
    // The vertex part reads as first plus count: "4+6" means six vertices starting at vertex 4.
    return "{topology " + std::to_string(value->topology) + " vertices " + std::to_string(value->firstVertex) + "+" +
           std::to_string(value->vertexCount) + " indices " + std::to_string(value->indexCount) + "}";
}

std::string FormatRecordedArg(const VertexStreamSource* value)
{
    if (value == nullptr)
        return "null";
    return "{stride " + std::to_string(value->stride) + "}";
}
