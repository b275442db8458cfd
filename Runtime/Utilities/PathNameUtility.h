#pragma once
// Pure functions on path-name text. '/' is the separator on every platform;
// text that may carry '\' (user input, platform APIs) goes through
// ConvertSeparatorsToOrrery first.
//
//   core::string file = AppendPathName("Data", "level0");          // "Data/level0"
//   core::string dir = DeleteLastPathNameComponent("a/b/c.txt");   // "a/b"
//   core::string ext = GetPathNameExtension("pack.tar.gz");        // "gz"
//   dynamic_array<core::string> parts = FindSeparatedPathComponents(p, len, '/');
//
// Results are new strings under the "String" label whatever the inputs' labels.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstddef>

// a and b joined by exactly one '/'; b when a is empty, a when b is empty. Only one
// '/' is removed when both sides bring one ("a/" + "//b" is "a//b").
core::string AppendPathName(const core::string& a, const core::string& b);
// path + "." + extension, or path when the extension is empty.
core::string AppendPathNameExtension(const core::string& path, const core::string& extension);
// The text after the last '.' of the last component; empty when it has none.
core::string GetPathNameExtension(const core::string& path);
// path without its last component's extension (the final '.' goes too).
core::string DeletePathNameExtension(const core::string& path);

// The parent path: trailing separators are ignored and those between the parent
// and the last component dropped ("a//b/" gives "a"); "/" when only separators
// precede the last component; empty for a single component or an empty path.
core::string DeleteLastPathNameComponent(const core::string& path);
// Identical to DeleteLastPathNameComponent: once '\' is converted on input, '/' is
// the only separator left to recognise.
core::string DeleteLastPathNameComponentWithAnySlash(const core::string& path);
// The text after the last '/' (empty when the path ends in one), or the whole path.
core::string GetLastPathNameComponent(const core::string& path);
// The text after the first '/', or empty when there is none.
core::string DeleteFirstPathNameComponent(const core::string& path);
// Drops one leading '/' from a path of two or more characters that begins with
// exactly one; anything else ("/", "//a", "a") comes back unchanged.
core::string StandardizePathName(const core::string& path);

// Every '\' becomes '/', in place; null is ignored.
void ConvertSeparatorsToOrrery(char* path);
// The engine's separator is the platform's here, so this changes nothing.
void ConvertSeparatorsToPlatform(core::string& path);

// A position inside path. atStart: when path begins with the prefix, past it and
// any '/' that follow, else path itself. Otherwise: past the first occurrence of
// the prefix (the start when absent), then past any '/' that follow. prefix must
// hold prefixLength readable characters; a null path gives null.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStart);
// Moves path from oldDirectory to newDirectory: path loses as many leading
// characters as oldDirectory has (not compared) and the rest is appended to
// newDirectory. '\' is converted in all three first.
core::string ReplaceDirectoryInPath(const core::string& path, const core::string& oldDirectory,
                                    const core::string& newDirectory);
// The non-empty pieces between separators, in order. Null text gives no pieces.
dynamic_array<core::string> FindSeparatedPathComponents(const char* text, size_t length, char separator);
