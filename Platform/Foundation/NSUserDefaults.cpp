/*
 * Keeps preferences as typed values in memory and saves them to one checksummed text file. Load
 * fills m_Values when a store is constructed; setters change that map and advance m_Generation,
 * and synchronize encodes the map and replaces the file once the generation differs from the last
 * saved one. Lookups try m_Values first and then m_Registered, which is not written to the file.
 * m_Lock guards both maps and the counters, while m_WriteLock lets one save run at a time and is
 * taken before m_Lock. Encode and Decode must agree byte for byte, since Decode refuses whatever
 * departs from the format.
 */
#include "Platform/Foundation/NSUserDefaults.h"

#include "Platform/Darwin/RegularFile.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

// ---- values ----

NSPropertyList NSPropertyList::Integer(int64_t value)
{
    NSPropertyList v;
    v.m_Kind = kInteger;
    v.m_Integer = value;
    return v;
}

// Shares m_Real with Double; the kind is what makes the encoder write 8 hex digits for one and 16
// for the other.
NSPropertyList NSPropertyList::Float(float value)
{
    NSPropertyList v;
    v.m_Kind = kFloat;
    v.m_Real = value;
    return v;
}

NSPropertyList NSPropertyList::Double(double value)
{
    NSPropertyList v;
    v.m_Kind = kDouble;
    v.m_Real = value;
    return v;
}

NSPropertyList NSPropertyList::String(std::string value)
{
    NSPropertyList v;
    v.m_Kind = kString;
    v.m_String = std::move(value);
    return v;
}

NSPropertyList NSPropertyList::Array(std::vector<NSPropertyList> values)
{
    NSPropertyList v;
    v.m_Kind = kArray;
    v.m_Array = std::move(values);
    return v;
}

// Gives the Objective-C type code of a number, and null for strings and arrays, so callers must
// check before using it as text.
const char* NSPropertyList::objCType() const
{
    switch (m_Kind)
    {
    case kInteger:
        return "q";
    case kFloat:
        return "f";
    case kDouble:
        return "d";
    default:
        return nullptr;
    }
}

// Reads any number as an integer, dropping the fraction toward zero: 2.9 gives 2 and -2.7 gives
// -2. Strings and arrays give 0; text is not parsed.
int64_t NSPropertyList::integerValue() const
{
    if (m_Kind == kInteger)
        return m_Integer;
    if (m_Kind == kFloat || m_Kind == kDouble)
    {
        // Out-of-range and NaN conversions are undefined; clamp them as the platform does.
        if (!(m_Real == m_Real))
            return 0;
        // The bound is 2^63, one more than INT64_MAX, because a double cannot hold INT64_MAX
        // exactly. Hence >= here: 2^63 itself would already overflow the cast below.
        if (m_Real >= 9.2233720368547758e18)
            return INT64_MAX;
        if (m_Real <= -9.2233720368547758e18)
            return INT64_MIN;
        return static_cast<int64_t>(m_Real);
    }
    return 0;
}

double NSPropertyList::doubleValue() const
{
    if (m_Kind == kInteger)
        return static_cast<double>(m_Integer);
    if (m_Kind == kFloat || m_Kind == kDouble)
        return m_Real;
    return 0.0;
}

// Kinds must match first, so Integer(1) and Double(1.0) are unequal although both read as 1.
bool NSPropertyList::operator==(const NSPropertyList& other) const
{
    if (m_Kind != other.m_Kind)
        return false;
    switch (m_Kind)
    {
    case kInteger:
        return m_Integer == other.m_Integer;
    case kFloat:
    case kDouble:
        // Compares bits, not numeric values: a NaN equals a NaN with the same bits, while 0.0 and
        // -0.0 differ. This matches what the file keeps, as reals are saved as their bits.
        return memcmp(&m_Real, &other.m_Real, sizeof(m_Real)) == 0;
    case kString:
        return m_String == other.m_String;
    case kArray:
        return m_Array == other.m_Array;
    }
    return false;
}

// ---- file format ----
//
//   OrreryUserDefaults 1\n
//   count <n>\n
//   <key length>:<key> <value>\n            n times, keys in order
//   checksum <XXH32 of everything above, 8 hex digits>\n
//
// value: "i <decimal>" | "f <8 hex bits>" | "d <16 hex bits>" | "s <length>:<bytes>"
//        | "a <count>" followed by " <value>" per element. Floats are saved as
//        their bits so they read back exactly; lengths make any bytes safe.

namespace user_defaults_format
{
namespace
{
// Decode compares this whole line, so a file that starts with any other text is refused.
constexpr char kHeader[] = "OrreryUserDefaults 1\n";
constexpr char kChecksumTag[] = "checksum ";
// Bounds the recursion of Parser::Value, so a damaged file cannot exhaust the stack. The outermost
// value has depth 0, so a value inside 32 nested arrays still parses and one level more fails.
constexpr int kMaxDepth = 32;
// The shortest value ("i 0") bounds how many elements the remaining bytes can hold.
constexpr size_t kShortestValue = 3;

// Appends one value with no separator after it; the caller adds the space or newline. An array of
// the integer 1 and the string "ab" becomes "a 2 i 1 s 2:ab".
void EncodeValue(const NSPropertyList& value, std::string& out)
{
    // Holds just the tag and the number. The longest integer form, "i -9223372036854775808", takes
    // 22 characters; string bytes go straight to out and are not limited by this buffer.
    char buffer[48];
    switch (value.kind())
    {
    case NSPropertyList::kInteger:
        snprintf(buffer, sizeof(buffer), "i %" PRId64, value.integerValue());
        out += buffer;
        break;
    case NSPropertyList::kFloat:
    {
        // The bits are copied with memcpy because reading a float through an integer pointer is
        // undefined. 1.5f is written as "f 3fc00000".
        const float f = value.floatValue();
        uint32_t bits;
        memcpy(&bits, &f, sizeof(bits));
        snprintf(buffer, sizeof(buffer), "f %08" PRIx32, bits);
        out += buffer;
        break;
    }
    case NSPropertyList::kDouble:
    {
        const double d = value.doubleValue();
        uint64_t bits;
        memcpy(&bits, &d, sizeof(bits));
        snprintf(buffer, sizeof(buffer), "d %016" PRIx64, bits);
        out += buffer;
        break;
    }
    case NSPropertyList::kString:
        snprintf(buffer, sizeof(buffer), "s %zu:", value.stringValue().size());
        out += buffer;
        out += value.stringValue();
        break;
    case NSPropertyList::kArray:
        snprintf(buffer, sizeof(buffer), "a %zu", value.arrayValue().size());
        out += buffer;
        for (const NSPropertyList& element : value.arrayValue())
        {
            out += ' ';
            EncodeValue(element, out);
        }
        break;
    }
}

// A forward cursor over bytes it does not own, so the buffer must outlive it. m_Pos stays at or
// below m_Size, which keeps Remaining from wrapping around. A reader that fails may already have
// moved the cursor, so callers give up on the whole parse at the first false.
class Parser
{
public:
    Parser(const char* bytes, size_t size) : m_Bytes(bytes), m_Size(size) {}

    size_t Remaining() const { return m_Size - m_Pos; }
    bool AtEnd() const { return m_Pos == m_Size; }

    // Moves past the text only on a full match; on a mismatch the position is unchanged.
    bool Expect(const char* text)
    {
        const size_t length = strlen(text);
        if (Remaining() < length || memcmp(m_Bytes + m_Pos, text, length) != 0)
            return false;
        m_Pos += length;
        return true;
    }

    // Decimal without sign, at most 19 digits so it cannot overflow.
    bool Unsigned(uint64_t& value)
    {
        value = 0;
        size_t digits = 0;
        while (m_Pos < m_Size && m_Bytes[m_Pos] >= '0' && m_Bytes[m_Pos] <= '9')
        {
            // Leading zeros count as digits too, so a run of 20 digits is refused whatever its
            // value. The largest 19-digit number is below 2^64, so the accumulation cannot wrap.
            if (++digits > 19)
                return false;
            value = value * 10 + static_cast<uint64_t>(m_Bytes[m_Pos++] - '0');
        }
        return digits > 0;
    }

    // Reads the magnitude unsigned and applies the sign afterwards, because the lowest int64_t has
    // no positive counterpart.
    bool Signed(int64_t& value)
    {
        const bool negative = m_Pos < m_Size && m_Bytes[m_Pos] == '-';
        if (negative)
            ++m_Pos;
        uint64_t magnitude;
        if (!Unsigned(magnitude))
            return false;
        if (negative)
        {
            if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1)
                return false;
            // For "-9223372036854775808" the magnitude is INT64_MAX + 1; casting and negating it
            // would overflow, so INT64_MIN is chosen directly. "-5" takes the other branch and
            // gives -5.
            value = magnitude == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
        }
        else
        {
            if (magnitude > static_cast<uint64_t>(INT64_MAX))
                return false;
            value = static_cast<int64_t>(magnitude);
        }
        return true;
    }

    // Takes exactly the given number of digits, lower case only, as the encoder writes them. Each
    // digit shifts the earlier ones up by four bits, so "1f" gives 1 * 16 + 15 = 31.
    bool Hex(size_t digits, uint64_t& value)
    {
        if (Remaining() < digits)
            return false;
        value = 0;
        for (size_t i = 0; i < digits; ++i)
        {
            const char c = m_Bytes[m_Pos++];
            int nibble;
            if (c >= '0' && c <= '9')
                nibble = c - '0';
            else if (c >= 'a' && c <= 'f')
                nibble = c - 'a' + 10;
            else
                return false;
            value = (value << 4) | static_cast<uint64_t>(nibble);
        }
        return true;
    }

    // "<length>:<bytes>", the length checked against the bytes that remain.
    bool Counted(std::string& text)
    {
        uint64_t length;
        // The length is checked before it is narrowed to size_t and before any byte is copied.
        // Since the text is taken by count, "3:a:b" yields "a:b", and spaces, newlines or zero
        // bytes inside it do not end it.
        if (!Unsigned(length) || !Expect(":") || length > Remaining())
            return false;
        text.assign(m_Bytes + m_Pos, static_cast<size_t>(length));
        m_Pos += static_cast<size_t>(length);
        return true;
    }

    // Parses one value from its kind letter and calls itself for array elements. The output is
    // assigned only on success.
    bool Value(NSPropertyList& value, int depth)
    {
        // Two bytes cover the kind letter and the space after it, so the direct read below stays
        // in bounds.
        if (depth > kMaxDepth || Remaining() < 2)
            return false;
        const char kind = m_Bytes[m_Pos];
        m_Pos += 1;
        if (!Expect(" "))
            return false;
        switch (kind)
        {
        case 'i':
        {
            int64_t integer;
            if (!Signed(integer))
                return false;
            value = NSPropertyList::Integer(integer);
            return true;
        }
        case 'f':
        {
            uint64_t bits;
            if (!Hex(8, bits))
                return false;
            const uint32_t narrow = static_cast<uint32_t>(bits);
            float f;
            memcpy(&f, &narrow, sizeof(f));
            value = NSPropertyList::Float(f);
            return true;
        }
        case 'd':
        {
            uint64_t bits;
            if (!Hex(16, bits))
                return false;
            double d;
            memcpy(&d, &bits, sizeof(d));
            value = NSPropertyList::Double(d);
            return true;
        }
        case 's':
        {
            std::string text;
            if (!Counted(text))
                return false;
            value = NSPropertyList::String(std::move(text));
            return true;
        }
        case 'a':
        {
            uint64_t count;
            // Each element needs a space and at least three bytes, four in all. For "a 2 i 1 i 2",
            // 8 bytes remain after the count, so 8 / 4 = 2 elements are possible and a count of 3
            // would be refused before the loop.
            if (!Unsigned(count) || count > Remaining() / (kShortestValue + 1))
                return false;
            // Grown as elements parse, so memory follows the bytes actually present.
            std::vector<NSPropertyList> elements;
            for (uint64_t i = 0; i < count; ++i)
            {
                NSPropertyList element;
                if (!Expect(" ") || !Value(element, depth + 1))
                    return false;
                elements.push_back(std::move(element));
            }
            value = NSPropertyList::Array(std::move(elements));
            return true;
        }
        default:
            return false;
        }
    }

private:
    const char* m_Bytes;
    size_t m_Size;
    size_t m_Pos = 0;
};
} // namespace

// The map iterates in key order, so equal contents give identical bytes. An empty map still
// produces a full file: header, "count 0" and checksum.
std::string Encode(const std::map<std::string, NSPropertyList>& values)
{
    std::string out = kHeader;
    out += "count " + std::to_string(values.size()) + "\n";
    for (const auto& entry : values)
    {
        out += std::to_string(entry.first.size()) + ":" + entry.first + " ";
        EncodeValue(entry.second, out);
        out += '\n';
    }
    char trailer[32];
    // The checksum covers what is in out at this point, so the trailer must be appended after it
    // is computed. Decode hashes the same range with the same seed, 0.
    snprintf(trailer, sizeof(trailer), "%s%08x\n", kChecksumTag, XXH32(out.data(), out.size(), 0));
    out += trailer;
    return out;
}

// Checks the checksum first and then parses the body strictly. Entries collect in a local map that
// is swapped in at the end, so any failure leaves values empty, not half filled.
bool Decode(const char* bytes, size_t size, std::map<std::string, NSPropertyList>& values)
{
    values.clear();
    // The trailer is the last 18 bytes: "checksum " + 8 hex digits + "\n".
    const size_t trailerSize = sizeof(kChecksumTag) - 1 + 8 + 1;
    if (bytes == nullptr || size < trailerSize)
        return false;
    const size_t bodySize = size - trailerSize;
    Parser trailer(bytes + bodySize, trailerSize);
    uint64_t checksum;
    if (!trailer.Expect(kChecksumTag) || !trailer.Hex(8, checksum) || !trailer.Expect("\n"))
        return false;
    if (XXH32(bytes, bodySize, 0) != static_cast<uint32_t>(checksum))
        return false;

    Parser body(bytes, bodySize);
    uint64_t count;
    // Each entry takes at least "0: i 0\n".
    if (!body.Expect(kHeader) || !body.Expect("count ") || !body.Unsigned(count) || !body.Expect("\n") ||
        count > body.Remaining() / (kShortestValue + 4))
        return false;
    // Should a key appear twice, the later entry replaces the earlier one.
    std::map<std::string, NSPropertyList> read;
    for (uint64_t i = 0; i < count; ++i)
    {
        std::string key;
        NSPropertyList value;
        if (!body.Counted(key) || !body.Expect(" ") || !body.Value(value, 0) || !body.Expect("\n"))
            return false;
        read[key] = std::move(value);
    }
    // Bytes left after the counted entries make the file invalid even when the checksum matches.
    if (!body.AtEnd())
        return false;
    values.swap(read);
    return true;
}
} // namespace user_defaults_format

// ---- the store ----

namespace user_defaults_detail
{
Mutex s_StandardLock;
NSUserDefaults* s_Standard = nullptr; // guarded by s_StandardLock; kept for the process once made

// write may accept only part of the data, so the loop moves on by what was taken: 100 bytes with
// 60 accepted leaves 40 for the next call. An interrupted call is repeated; other errors fail with
// errno still set for the caller's message.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// mkdir -p for the folder that holds `path`.
bool MakeParentFolders(const std::string& path)
{
    // Starting at 1 skips the leading slash of an absolute path. For "/a/b/c" this makes "/a" and
    // then "/a/b"; the last part is the file and is not created. Folders that already exist are
    // accepted.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// "/a/x" gives "/a", "/x" gives "/" and a bare "x" gives ".", so the result can always be opened
// as a folder.
std::string ParentFolder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The new file is complete on disk before it replaces the old one, and the
// rename is on disk before the save reports success.
bool SaveAtomically(const std::string& path, const std::string& bytes)
{
    if (!MakeParentFolders(path))
    {
        ErrorStringMsg("NSUserDefaults: cannot create the folder for %s: %s", path.c_str(), strerror(errno));
        return false;
    }
    // Placed beside the target so that rename stays within one file system. The name is fixed, and
    // O_TRUNC clears what an interrupted save may have left there.
    const std::string temporary = path + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        ErrorStringMsg("NSUserDefaults: cannot create %s: %s", temporary.c_str(), strerror(errno));
        return false;
    }
    const bool written = WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    // Saved before close, which can change errno; the message then reports the write or flush
    // error when that came first, and the close error otherwise.
    const int writeError = errno;
    if (close(fd) != 0 || !written)
    {
        ErrorStringMsg("NSUserDefaults: cannot write %s: %s", temporary.c_str(),
                       strerror(written ? errno : writeError));
        unlink(temporary.c_str());
        return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0)
    {
        ErrorStringMsg("NSUserDefaults: cannot replace %s: %s", path.c_str(), strerror(errno));
        unlink(temporary.c_str());
        return false;
    }
    // The rename is an entry in the folder, so the folder needs its own fsync. If this step fails
    // the new file is already in place, yet false is returned, and synchronize will write it again
    // on its next call.
    const int folder = open(ParentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0)
    {
        ErrorStringMsg("NSUserDefaults: cannot flush the folder of %s: %s", path.c_str(), strerror(errno));
        if (folder >= 0)
            close(folder);
        return false;
    }
    close(folder);
    return true;
}

} // namespace user_defaults_detail

// Creates the shared store on first use, under the lock, so threads racing here get the same
// object. With no library folder the path is empty, which makes Load skip reading and synchronize
// refuse to save changes.
NSUserDefaults& NSUserDefaults::standardUserDefaults()
{
    Mutex::AutoLock lock(user_defaults_detail::s_StandardLock);
    if (user_defaults_detail::s_Standard == nullptr)
    {
        const char* library = OrreryLibraryDir();
        if (library == nullptr)
            ErrorString("NSUserDefaults: there is no data root; preferences are kept in memory only");
        user_defaults_detail::s_Standard = new NSUserDefaults(
            library != nullptr ? std::string(library) + "/Preferences/StandardUserDefaults.defaults" : std::string());
        // The system's language list lives in its global domain, not in the app's file.
        const char* locale = nullptr;
        // The first variable that is set and not empty wins, in this order; later ones are not
        // consulted even if the winner yields no language.
        for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        {
            const char* value = getenv(variable);
            if (value != nullptr && value[0] != '\0')
            {
                locale = value;
                break;
            }
        }
        const std::string language = NSLanguageFromLocale(locale);
        // Registered, not set, so a stored AppleLanguages value takes precedence and this one
        // stays out of the file.
        if (!language.empty())
            user_defaults_detail::s_Standard->registerDefaults(
                {{"AppleLanguages", NSPropertyList::Array({NSPropertyList::String(language)})}});
    }
    return *user_defaults_detail::s_Standard;
}

// References returned earlier by standardUserDefaults dangle after this, so no one may still be
// using them. The next call there builds a new store and reads the file again.
void NSUserDefaults::resetStandardUserDefaults()
{
    Mutex::AutoLock lock(user_defaults_detail::s_StandardLock);
    delete user_defaults_detail::s_Standard;
    user_defaults_detail::s_Standard = nullptr;
}

NSUserDefaults::NSUserDefaults(std::string path) : m_Path(std::move(path))
{
    Load();
}

// Runs from the constructor, before other threads can reach the object, so it takes no lock. A
// missing file is a normal first start; an unreadable, oversized or undecodable one ends in
// kCorrupt with no values.
void NSUserDefaults::Load()
{
    if (m_Path.empty())
        return;
    std::string bytes;
    switch (darwin::ReadRegularFile(m_Path.c_str(), user_defaults_format::kMaxFileSize, bytes))
    {
    case darwin::kRegularFileMissing:
        m_LoadState = kNoFile;
        return;
    case darwin::kRegularFileDone:
        if (user_defaults_format::Decode(bytes.data(), bytes.size(), m_Values))
        {
            m_LoadState = kLoaded;
            return;
        }
        break;
    case darwin::kRegularFileTooLarge:
    case darwin::kRegularFileFailed:
        break;
    }
    m_Values.clear();
    m_LoadState = kCorrupt;
    ErrorStringMsg("NSUserDefaults: %s is damaged or unreadable; starting with empty preferences (the file is kept "
                   "until preferences are saved again)",
                   m_Path.c_str());
}

void NSUserDefaults::setObject(const NSPropertyList& value, const std::string& key)
{
    Mutex::AutoLock lock(m_Lock);
    m_Values[key] = value;
    // Advances even when the new value equals the old one, so the next synchronize writes the
    // file.
    ++m_Generation;
}

void NSUserDefaults::removeObjectForKey(const std::string& key)
{
    Mutex::AutoLock lock(m_Lock);
    // Removing an absent key changes nothing and causes no save. A registered default for the key
    // stays and becomes visible again through objectForKey.
    if (m_Values.erase(key) != 0)
        ++m_Generation;
}

// Merges into the earlier defaults, with later ones replacing the same key. m_Generation is left
// alone because these values are not part of the file.
void NSUserDefaults::registerDefaults(const std::map<std::string, NSPropertyList>& defaults)
{
    Mutex::AutoLock lock(m_Lock);
    for (const auto& entry : defaults)
        m_Registered[entry.first] = entry.second;
}

// Returns a copy made under the lock, so the caller can go on using it while another thread
// changes the key.
std::optional<NSPropertyList> NSUserDefaults::objectForKey(const std::string& key) const
{
    Mutex::AutoLock lock(m_Lock);
    auto it = m_Values.find(key);
    if (it != m_Values.end())
        return it->second;
    auto registered = m_Registered.find(key);
    if (registered != m_Registered.end())
        return registered->second;
    return std::nullopt;
}

// Cuts at the first ':', '.' or '@' and turns underscores into hyphens: "de_DE.UTF-8" gives
// "de-DE" and "sv:de" gives "sv". Null, "C", "POSIX" and text that does not start with a letter
// give an empty string, meaning no language.
std::string NSLanguageFromLocale(const char* locale)
{
    if (locale == nullptr)
        return std::string();
    // LANGUAGE may list several, separated by ':'; the first is preferred.
    std::string text(locale, strcspn(locale, ":.@"));
    if (text == "C" || text == "POSIX" || text.empty() || !isalpha(static_cast<unsigned char>(text[0])))
        return std::string();
    for (char& c : text)
    {
        if (c == '_')
            c = '-';
    }
    return text;
}

// A missing key and a value that is not a number both give 0; use objectForKey to tell them from a
// stored 0.
int64_t NSUserDefaults::integerForKey(const std::string& key) const
{
    std::optional<NSPropertyList> value = objectForKey(key);
    return value && value->isNumber() ? value->integerValue() : 0;
}

float NSUserDefaults::floatForKey(const std::string& key) const
{
    std::optional<NSPropertyList> value = objectForKey(key);
    return value && value->isNumber() ? value->floatValue() : 0.0f;
}

std::string NSUserDefaults::stringForKey(const std::string& key) const
{
    std::optional<NSPropertyList> value = objectForKey(key);
    return value && value->isString() ? value->stringValue() : std::string();
}

// The elements are returned as stored and may be of mixed kinds, so callers must check each one.
std::vector<NSPropertyList> NSUserDefaults::arrayForKey(const std::string& key) const
{
    std::optional<NSPropertyList> value = objectForKey(key);
    return value && value->isArray() ? value->arrayValue() : std::vector<NSPropertyList>();
}

// Lists the set or loaded keys in sorted order; keys that exist only as registered defaults are
// left out.
std::vector<std::string> NSUserDefaults::allKeys() const
{
    Mutex::AutoLock lock(m_Lock);
    std::vector<std::string> keys;
    keys.reserve(m_Values.size());
    for (const auto& entry : m_Values)
        keys.push_back(entry.first);
    return keys;
}

// Returns true when the file is up to date or was just written, and false when changes could not
// be saved. After a failure m_SavedGeneration is unchanged, so a later call tries again.
bool NSUserDefaults::synchronize()
{
    // Held through the whole save, so an older snapshot cannot replace a newer one and two saves
    // of this store do not share the temporary file.
    Mutex::AutoLock writeLock(m_WriteLock);
    std::string bytes;
    uint64_t generation;
    {
        Mutex::AutoLock lock(m_Lock);
        if (m_Generation == m_SavedGeneration)
            return true;
        // Reached only with unsaved changes: a store without a path reports false for them.
        if (m_Path.empty())
            return false;
        bytes = user_defaults_format::Encode(m_Values);
        generation = m_Generation;
    }
    // Encoded under the lock, written without it: readers and writers go on meanwhile.
    if (!user_defaults_detail::SaveAtomically(m_Path, bytes))
        return false;
    Mutex::AutoLock lock(m_Lock);
    // Records the generation of the snapshot, not the current one. If generation 5 was encoded and
    // a setter moved it to 6 during the write, 5 is stored and the next call sees 6 and saves
    // again.
    m_SavedGeneration = generation;
    return true;
}
