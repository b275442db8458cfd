/*
 * Builds, splits and rewrites path names as plain text, without touching the file system. New
 * strings come from MakeString or CopyString, or start empty under kMemString, so they share one
 * label whatever the source had. The extension and component functions look for '/' alone, so a
 * '\' counts as an ordinary character unless it was converted beforehand; ReplaceDirectoryInPath
 * does that conversion itself. SkipPathPrefix differs from the rest in returning a pointer into
 * the caller's buffer.
 */
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstring>

namespace pathnameutility
{
core::string MakeString(const char* text, size_t length)
{
    return core::string(text, length, kMemString);
}

// Copies under the "String" label: substr would keep the source's label.
core::string CopyString(const core::string& text)
{
    return MakeString(text.data(), text.size());
}

// Replaces one character by one, so the length and every offset stay the same.
// ReplaceDirectoryInPath relies on this when it applies the size of an unconverted directory to
// converted text.
core::string WithOrrerySeparators(const core::string& text)
{
    core::string copy = CopyString(text);
    for (size_t i = 0; i < copy.size(); ++i)
    {
        if (copy[i] == '\\')
            copy[i] = '/';
    }
    return copy;
}

// Needs terminated text: the terminator is not a '/', so it ends the loop.
const char* SkipSlashes(const char* p)
{
    while (*p == '/')
        ++p;
    return p;
}
} // namespace pathnameutility

core::string AppendPathName(const core::string& a, const core::string& b)
{
    if (a.empty())
        return pathnameutility::CopyString(b);
    if (b.empty())
        return pathnameutility::CopyString(a);

    // Both strings are non-empty from here on, which a.back() and b[0] need. "Data/" with
    // "/level0" skips one character of b and gives "Data/level0".
    core::string result = pathnameutility::CopyString(a);
    const bool aHasSlash = a.back() == '/';
    const bool bHasSlash = b[0] == '/';
    if (aHasSlash && bHasSlash)
        result.append(b.data() + 1, b.size() - 1);
    else
    {
        if (!aHasSlash && !bHasSlash)
            result.push_back('/');
        result.append(b);
    }
    return result;
}

core::string AppendPathNameExtension(const core::string& path, const core::string& extension)
{
    core::string result = pathnameutility::CopyString(path);
    if (!extension.empty())
    {
        result.push_back('.');
        result.append(extension);
    }
    return result;
}

core::string GetPathNameExtension(const core::string& path)
{
    // Scans backwards and stops at the first '/', so a dot in a directory name is not taken:
    // "v1.2/readme" gives an empty result, and so does "name." with nothing after its dot.
    for (size_t i = path.size(); i > 0; --i)
    {
        const char c = path[i - 1];
        if (c == '.')
            return pathnameutility::MakeString(path.data() + i, path.size() - i);
        if (c == '/')
            break;
    }
    return core::string(kMemString);
}

core::string DeletePathNameExtension(const core::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == core::string::npos)
        return pathnameutility::CopyString(path);
    // A '/' after the last dot means the dot belongs to a directory: in "v1.2/readme" the dot is
    // at 2 and the slash at 4, so the path is kept whole. For ".cfg" the dot is at 0 and the
    // result is empty.
    const size_t slash = path.rfind('/');
    if (slash != core::string::npos && slash > dot)
        return pathnameutility::CopyString(path);
    return pathnameutility::MakeString(path.data(), dot);
}

core::string DeleteLastPathNameComponent(const core::string& path)
{
    // Only the end index moves; the text is copied once at the return. For "/usr/" it goes from 5
    // to 4 past the trailing slash, to 1 past "usr", then to 0, which gives "/". For "//" the
    // first loop already reaches 0, so the result is empty.
    size_t end = path.size();
    while (end > 0 && path[end - 1] == '/')
        --end;
    // Back over the last component.
    while (end > 0 && path[end - 1] != '/')
        --end;
    if (end == 0)
        return core::string(kMemString);
    // Then over the separators in front of it.
    while (end > 0 && path[end - 1] == '/')
        --end;
    if (end == 0)
        return pathnameutility::MakeString("/", 1);
    return pathnameutility::MakeString(path.data(), end);
}

core::string DeleteLastPathNameComponentWithAnySlash(const core::string& path)
{
    return DeleteLastPathNameComponent(path);
}

core::string GetLastPathNameComponent(const core::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == core::string::npos)
        return pathnameutility::CopyString(path);
    return pathnameutility::MakeString(path.data() + slash + 1, path.size() - slash - 1);
}

core::string DeleteFirstPathNameComponent(const core::string& path)
{
    // A leading '/' counts as the first separator, so "/a/b" loses only that slash and gives
    // "a/b".
    const size_t slash = path.find('/');
    if (slash == core::string::npos)
        return core::string(kMemString);
    return pathnameutility::MakeString(path.data() + slash + 1, path.size() - slash - 1);
}

core::string StandardizePathName(const core::string& path)
{
    if (path.size() >= 2 && path[0] == '/' && path[1] != '/')
        return pathnameutility::MakeString(path.data() + 1, path.size() - 1);
    return pathnameutility::CopyString(path);
}

void ConvertSeparatorsToOrrery(char* path)
{
    if (path == nullptr)
        return;
    for (; *path != 0; ++path)
    {
        if (*path == '\\')
            *path = '/';
    }
}

void ConvertSeparatorsToPlatform(core::string&) {}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStart)
{
    if (path == nullptr)
        return nullptr;
    if (prefix == nullptr)
        prefixLength = 0;

    const size_t pathLength = std::strlen(path);
    if (atStart)
    {
        if (prefixLength <= pathLength && std::memcmp(path, prefix, prefixLength) == 0)
            return pathnameutility::SkipSlashes(path + prefixLength);
        // Without a match the path comes back with its leading slashes intact, whereas the search
        // mode below skips them even when the prefix is absent.
        return path;
    }

    const char* position = path;
    if (prefixLength <= pathLength)
    {
        // The bound keeps each comparison inside the text. With "x/Assets//a" and "Assets" the
        // match is at 2, position becomes 8, and skipping the slashes ends at "a".
        for (size_t i = 0; i + prefixLength <= pathLength; ++i)
        {
            if (std::memcmp(path + i, prefix, prefixLength) == 0)
            {
                position = path + i + prefixLength;
                break;
            }
        }
    }
    return pathnameutility::SkipSlashes(position);
}

// Only the length of oldDirectory matters. With "C:\old\f.txt", "C:/old" and "D:\new", six
// characters are dropped, "/f.txt" remains and the result is "D:/new/f.txt". When nothing remains,
// AppendPathName returns the new directory alone.
core::string ReplaceDirectoryInPath(const core::string& path, const core::string& oldDirectory,
                                    const core::string& newDirectory)
{
    const core::string converted = pathnameutility::WithOrrerySeparators(path);
    // A path shorter than the directory it is said to lie in has nothing left to move.
    const size_t skip = oldDirectory.size() < converted.size() ? oldDirectory.size() : converted.size();
    const core::string rest = pathnameutility::MakeString(converted.data() + skip, converted.size() - skip);
    return AppendPathName(pathnameutility::WithOrrerySeparators(newDirectory), rest);
}

dynamic_array<core::string> FindSeparatedPathComponents(const char* text, size_t length, char separator)
{
    dynamic_array<core::string> components;
    if (text == nullptr)
        return components;

    size_t start = 0;
    // Runs one step past the last character so that the final piece is closed too. The length test
    // comes first, so text[length] is not read and the text needs no terminator.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == separator)
        {
            // Drops empty pieces: in "a//b" the second slash finds i and start both at 2, so only
            // "a" and "b" are added.
            if (i > start)
                components.push_back(pathnameutility::MakeString(text + start, i - start));
            start = i + 1;
        }
    }
    return components;
}
