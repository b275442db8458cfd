/*
 * Builds the key and value lists of the boot configuration from a text and from command-line
 * arguments, and answers lookups on them. Text goes through InitFromString, which cuts it into key
 * and value ranges for Append; ApplyArguments runs after it, so Set can replace what the text
 * supplied. File reading wraps that same path: a whole file is loaded into a temporary buffer,
 * parsed and released, which works because entries copy their text. The start-up functions do all
 * this on one global Data and fall back to the arguments alone when no file can be read.
 */
#include "Runtime/Bootstrap/BootConfig.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace BootConfig
{
// Each entry is one system-heap block: the record, then its NUL-terminated text.
struct Data::ValueEntry
{
    ValueEntry* next;
    char* Text() { return reinterpret_cast<char*>(this + 1); }
};

// A null values list means the key is present without a value. That differs from one empty value,
// which "key=" produces.
struct Data::KeyEntry
{
    KeyEntry* next;
    ValueEntry* values;
    char* Key() { return reinterpret_cast<char*>(this + 1); }
};

namespace bootconfig_detail
{
// Folds only A to Z, so the result does not depend on the locale and bytes above 127 must match
// exactly.
inline char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// stored is NUL-terminated; key has keyLength characters. Full length must match.
bool KeyEquals(const char* stored, const char* key, size_t keyLength)
{
    // The check for the stored terminator comes first, so a stored key shorter than keyLength ends
    // the comparison before anything past its end is read.
    for (size_t i = 0; i < keyLength; ++i)
        if (stored[i] == 0 || FoldAscii(stored[i]) != FoldAscii(key[i]))
            return false;
    // Rejects a stored key that merely begins with the wanted one: looking up "las" does not find
    // "last".
    return stored[keyLength] == 0;
}

bool EqualsIgnoringCase(const char* a, const char* b)
{
    return KeyEquals(a, b, strlen(b));
}

inline bool IsSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

inline bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Ends a value (and a key): the end of the text and white space other than space and tab.
inline bool IsValueDelimiter(char c)
{
    // A carriage return counts as a delimiter, so "\r\n" ends the value at '\r' and the '\n' is
    // skipped as white space before the next key.
    return c == 0 || (IsWhiteSpace(c) && !IsSpaceOrTab(c));
}

// Returns one block holding the record and a terminated copy of the text, or null when memory runs
// out. The record part is uninitialised, so the caller must set its links. A single free releases
// both.
void* AllocateEntry(size_t recordSize, const char* text, size_t length)
{
    char* block = static_cast<char*>(malloc(recordSize + length + 1));
    if (block == nullptr)
        return nullptr;
    // A key or value without characters may come with a null pointer, which memcpy must not
    // receive even for a length of zero.
    if (length != 0)
        memcpy(block + recordSize, text, length);
    block[recordSize + length] = 0;
    return block;
}

// The boot configuration's only file access, with plain C calls until the
// virtual file system takes over. Hands the whole file, NUL-terminated, to parse.
// False when the file cannot be opened or read.
template <class Parse> bool ReadWholeFile(const char* path, Parse parse)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;

    // Only regular files: a directory opens but has no meaningful size.
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
    {
        fclose(file);
        return false;
    }

    // Small files, the usual case, are read into a stack buffer.
    enum
    {
        kStackBufferSize = 1999
    };
    char stackBuffer[kStackBufferSize];
    // One byte more than the file for the terminator: a file of 1998 bytes still fits the stack
    // buffer, one of 1999 goes to the heap.
    size_t bufferSize = static_cast<size_t>(status.st_size) + 1;
    char* buffer = stackBuffer;
    if (bufferSize > kStackBufferSize)
    {
        buffer = static_cast<char*>(
            malloc_internal(bufferSize, 1, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (buffer == nullptr)
        {
            fclose(file);
            return false;
        }
    }

    size_t read = fread(buffer, 1, bufferSize - 1, file);
    // A short read counts as failure, so parse never sees a truncated text. An empty file is
    // complete with zero bytes read, and parse then gets an empty string.
    bool complete = read == bufferSize - 1 && ferror(file) == 0;
    fclose(file);
    if (complete)
    {
        buffer[read] = 0;
        // The text is valid only during this call, because the buffer is released right after it.
        parse(buffer);
    }
    if (buffer != stackBuffer)
        free_alloc_internal(buffer, kMemTempAlloc);
    return complete;
}

// Emptied at exit by its destructor; constant-initialised, so usable from any
// static constructor.
constinit Data g_GlobalConfig;
} // namespace bootconfig_detail

Data::KeyEntry* Data::FindKey(const char* key, size_t keyLength) const
{
    for (KeyEntry* entry = m_First; entry != nullptr; entry = entry->next)
        if (bootconfig_detail::KeyEquals(entry->Key(), key, keyLength))
            return entry;
    return nullptr;
}

Data::KeyEntry* Data::FindOrAddKey(const char* key, size_t keyLength)
{
    // link addresses the pointer that leads to the current entry, first m_First and then each next
    // field. When the loop ends it addresses the null at the tail, so an empty list needs no
    // special case and new keys keep their order of appearance.
    KeyEntry** link = &m_First;
    for (; *link != nullptr; link = &(*link)->next)
        if (bootconfig_detail::KeyEquals((*link)->Key(), key, keyLength))
            return *link;

    KeyEntry* entry = static_cast<KeyEntry*>(bootconfig_detail::AllocateEntry(sizeof(KeyEntry), key, keyLength));
    if (entry == nullptr)
    {
        fprintf(stderr, "boot config: out of memory for a key\n");
        return nullptr;
    }
    entry->next = nullptr;
    entry->values = nullptr;
    *link = entry;
    return entry;
}

// Walks to the tail so that values keep the order in which they were added. When memory runs out
// the value is dropped and the key stays.
void Data::AppendValue(KeyEntry* entry, const char* value, size_t valueLength)
{
    ValueEntry* added =
        static_cast<ValueEntry*>(bootconfig_detail::AllocateEntry(sizeof(ValueEntry), value, valueLength));
    if (added == nullptr)
    {
        fprintf(stderr, "boot config: out of memory for a value\n");
        return;
    }
    added->next = nullptr;
    ValueEntry** link = &entry->values;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = added;
}

void Data::FreeValues(KeyEntry* entry)
{
    ValueEntry* value = entry->values;
    while (value != nullptr)
    {
        // The link must be read before the block that holds it is freed.
        ValueEntry* next = value->next;
        free(value);
        value = next;
    }
    // Leaves the key present without values, ready for AppendValue to start a new list.
    entry->values = nullptr;
}

void Data::Append(const char* key, const char* value)
{
    Append(key, key != nullptr ? strlen(key) : 0, value, value != nullptr ? strlen(value) : 0);
}

void Data::Append(const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    // A null key stands for the empty key, whatever length was passed. A null value still adds the
    // key.
    KeyEntry* entry = FindOrAddKey(key != nullptr ? key : "", key != nullptr ? keyLength : 0);
    if (entry != nullptr && value != nullptr)
        AppendValue(entry, value, valueLength);
}

void Data::Set(const char* key, const char* value)
{
    Set(key, key != nullptr ? strlen(key) : 0, value, value != nullptr ? strlen(value) : 0);
}

void Data::Set(const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    KeyEntry* entry = FindOrAddKey(key != nullptr ? key : "", key != nullptr ? keyLength : 0);
    if (entry == nullptr)
        return;
    // Only the values go; the key entry keeps its place in the list.
    FreeValues(entry);
    if (value != nullptr)
        AppendValue(entry, value, valueLength);
}

void Data::Clear()
{
    KeyEntry* entry = m_First;
    while (entry != nullptr)
    {
        KeyEntry* next = entry->next;
        FreeValues(entry);
        free(entry);
        entry = next;
    }
    // Without this reset the destructor, which calls Clear again, would free the same entries
    // twice.
    m_First = nullptr;
}

bool Data::HasKey(const char* key) const
{
    return key != nullptr && FindKey(key, strlen(key)) != nullptr;
}

// The returned text belongs to the entry and stays valid until the key is set again or the data is
// cleared.
const char* Data::GetValue(const char* key, size_t index) const
{
    KeyEntry* entry = key != nullptr ? FindKey(key, strlen(key)) : nullptr;
    if (entry == nullptr)
        return nullptr;
    ValueEntry* value = entry->values;
    // Counts index down along the list: with two values, index 1 stops at the second and index 2
    // runs off the end to null.
    for (; value != nullptr && index != 0; --index)
        value = value->next;
    return value != nullptr ? value->Text() : nullptr;
}

// Adds to the entries already present rather than clearing them first. Null text is parsed as
// empty, so the arguments are still applied.
void Data::InitFromString(const char* const* args, int argCount, const char* text)
{
    using namespace bootconfig_detail;
    const char* p = text != nullptr ? text : "";
    while (*p != 0)
    {
        while (IsWhiteSpace(*p))
            ++p;
        if (*p == 0)
            break;

        const char* keyBegin = p;
        // Spaces inside a key do not end it: "inner  key = x" gives the key "inner  key", with
        // only the space before '=' trimmed below.
        while (*p != '=' && !IsValueDelimiter(*p))
            ++p;
        const char* keyEnd = p;
        while (keyEnd > keyBegin && IsSpaceOrTab(keyEnd[-1]))
            --keyEnd;
        size_t keyLength = static_cast<size_t>(keyEnd - keyBegin);

        if (*p == 0)
        {
            if (keyLength != 0)
                Append(keyBegin, keyLength, nullptr, 0);
            break;
        }

        if (*p == '=')
        {
            ++p;
            // Skips spaces and tabs but not line ends, so "empty=\n" yields an empty value instead
            // of taking the next line.
            while (IsSpaceOrTab(*p))
                ++p;
            const char* valueBegin = p;
            // A further '=' is ordinary value text: "k=a=b" stores "a=b".
            while (!IsValueDelimiter(*p))
                ++p;
            const char* valueEnd = p;
            while (valueEnd > valueBegin && IsSpaceOrTab(valueEnd[-1]))
                --valueEnd;
            Append(keyBegin, keyLength, valueBegin, static_cast<size_t>(valueEnd - valueBegin));
        }
        else
        {
            // A line without "=": the key alone, the same as at the end of the text,
            // so the next line is never taken as its value.
            Append(keyBegin, keyLength, nullptr, 0);
        }

        // Steps over the delimiter, but never over the terminator, which the outer loop must still
        // see.
        if (*p != 0)
            ++p;
    }
    ApplyArguments(args, argCount);
}

void Data::ApplyArguments(const char* const* args, int argCount)
{
    if (args == nullptr)
        return;
    const char* currentKey = "";
    for (int i = 0; i < argCount; ++i)
    {
        const char* argument = args[i];
        if (argument == nullptr)
            continue;
        // "-5" and a lone "-" are values, so negative numbers can follow a key. A '-' before a
        // digit decides this, so "-.5" would start a key named ".5".
        bool namesKey = argument[0] == '-' && argument[1] != 0 && !(argument[1] >= '0' && argument[1] <= '9');
        if (namesKey)
        {
            currentKey = argument + 1;
            // Drops earlier values even when none follow. For the same reason "-x 1 -x 2" leaves
            // only "2".
            Set(currentKey, nullptr);
        }
        else
            Append(currentKey, argument);
    }
}

bool Data::InitFromFile(const char* const* args, int argCount, const char* path)
{
    if (path == nullptr)
        return false;
    // The callback runs only after a complete read, which is why a failed read leaves the
    // arguments unapplied too.
    return bootconfig_detail::ReadWholeFile(path, [&](const char* text) { InitFromString(args, argCount, text); });
}

Data& GetGlobalConfig()
{
    return bootconfig_detail::g_GlobalConfig;
}

void Init(const char* const* args, int argCount)
{
    GetGlobalConfig().ApplyArguments(args, argCount);
}

bool InitFromFileFormatted(const char* const* args, int argCount, const char* pathFormat, ...)
{
    char stackPath[1024];
    va_list list;
    va_start(list, pathFormat);
    int length = vsnprintf(stackPath, sizeof(stackPath), pathFormat, list);
    va_end(list);
    if (length < 0)
        return false;

    char* path = stackPath;
    // vsnprintf reports the length without the terminator, so a path of exactly 1024 characters
    // already needs the heap.
    if (static_cast<size_t>(length) >= sizeof(stackPath))
    {
        path = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
        if (path == nullptr)
            return false;
        // The first vsnprintf used up the argument list, so it has to be started again for the
        // second pass.
        va_start(list, pathFormat);
        vsnprintf(path, static_cast<size_t>(length) + 1, pathFormat, list);
        va_end(list);
    }
    bool read = GetGlobalConfig().InitFromFile(args, argCount, path);
    if (path != stackPath)
        free(path);
    return read;
}

bool InitAtStartup(const char* applicationDir, int argc, const char* const* argv)
{
    // The program name is not an argument.
    const char* const* args = argc > 1 && argv != nullptr ? argv + 1 : nullptr;
    int argCount = argc > 1 && argv != nullptr ? argc - 1 : 0;
    // Without an application folder there is no file to read.
    if (applicationDir != nullptr &&
        InitFromFileFormatted(args, argCount, "%s/%s/%s", applicationDir, "Data", "boot.config"))
        return true;
    WarningString("no boot config - using default values");
    Init(args, argCount);
    return false;
}

bool ParameterParser<bool>::Parse(const char* value, bool defaultValue)
{
    using bootconfig_detail::EqualsIgnoringCase;
    // Null here means a key without a value, as in "-batchmode", since ParameterData handles an
    // absent key before parsing. An empty value is not null and ends at the default.
    if (value == nullptr)
        return true;
    if (EqualsIgnoringCase(value, "true") || EqualsIgnoringCase(value, "yes") || EqualsIgnoringCase(value, "1"))
        return true;
    if (EqualsIgnoringCase(value, "false") || EqualsIgnoringCase(value, "no") || EqualsIgnoringCase(value, "0"))
        return false;
    return defaultValue;
}
} // namespace BootConfig
