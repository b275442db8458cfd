// Object creation, strings, arrays and boxes.
#include "Platform/ManagedRuntime/RuntimeInternal.h"

#include "Runtime/Logging/LogAssert.h"
#include "corvid/Heap.h"

#include <cstring>
#include <limits>
#include <new>

namespace corvid
{
namespace
{
// Longest string or array the runtime makes; managed lengths are 32-bit.
constexpr uint64_t kMaxManagedLength = uint64_t(std::numeric_limits<int32_t>::max());

// Lenient UTF-8 decoding: an ill-formed or cut-off sequence gives U+FFFD and
// decoding resumes at the next byte; code points above U+FFFF become
// surrogate pairs. Returns the number of UTF-16 units written (or needed when
// target is null).
size_t DecodeUTF8(const unsigned char* text, size_t byteCount, char16_t* target)
{
    size_t written = 0;
    size_t i = 0;
    // Each pass consumes at least one byte, since length starts at 1 and grows only for a sequence
    // that passes the checks, so malformed input cannot stall the loop.
    while (i < byteCount)
    {
        const unsigned char lead = text[i];
        uint32_t codePoint = 0xFFFD;
        size_t length = 1;
        if (lead < 0x80)
            codePoint = lead;
        else
        {
            // The lead byte's high bits say how many continuation bytes follow, and minimum is the
            // smallest code point that needs that many. C0 80 decodes to 0, below 0x80, so the
            // overlong form is refused and its two bytes give two U+FFFD.
            size_t needed = 0;
            uint32_t minimum = 0;
            if ((lead & 0xE0) == 0xC0)
                needed = 1, minimum = 0x80, codePoint = lead & 0x1F;
            else if ((lead & 0xF0) == 0xE0)
                needed = 2, minimum = 0x800, codePoint = lead & 0x0F;
            else if ((lead & 0xF8) == 0xF0)
                needed = 3, minimum = 0x10000, codePoint = lead & 0x07;
            // A stray continuation byte (80 to BF) or a lead of F8 and above matches no pattern,
            // leaves needed at 0 and is invalid at once.
            bool valid = needed > 0;
            for (size_t k = 1; valid && k <= needed; ++k)
            {
                // The bounds test must come first, because it stops the read of text[i + k] past
                // the end. A buffer ending in E2 82 fails here at k = 2, and each of those bytes
                // then becomes its own U+FFFD.
                if (i + k >= byteCount || (text[i + k] & 0xC0) != 0x80)
                    valid = false;
                else
                    codePoint = (codePoint << 6) | (text[i + k] & 0x3F);
            }
            if (valid && codePoint >= minimum && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF))
                length = needed + 1;
            else
                codePoint = 0xFFFD;
        }
        i += length;
        if (codePoint >= 0x10000)
        {
            if (target)
            {
                // F0 9F 98 80 decodes to 0x1F600; less 0x10000 that is 0xF600, whose top bits 0x3D
                // give D83D and low ten bits 0x200 give DE00.
                target[written] = char16_t(0xD800 + ((codePoint - 0x10000) >> 10));
                target[written + 1] = char16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
            }
            // Counting happens whether or not there is a target, so the measuring pass and the
            // writing pass agree on the length.
            written += 2;
        }
        else
        {
            if (target)
                target[written] = char16_t(codePoint);
            written += 1;
        }
    }
    return written;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD. Target holds 3 bytes per unit.
size_t EncodeUTF8(const char16_t* units, size_t count, char* target)
{
    size_t written = 0;
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t codePoint = units[i];
        // The i + 1 < count test guards the look-ahead, so a high surrogate in the last position
        // falls through to the replacement below.
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
        {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra increment skips the
            // low surrogate, which would otherwise be encoded again as U+FFFD.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        else if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
            codePoint = 0xFFFD;
        if (codePoint < 0x80)
            target[written++] = char(codePoint);
        else if (codePoint < 0x800)
        {
            target[written++] = char(0xC0 | (codePoint >> 6));
            target[written++] = char(0x80 | (codePoint & 0x3F));
        }
        else if (codePoint < 0x10000)
        {
            target[written++] = char(0xE0 | (codePoint >> 12));
            target[written++] = char(0x80 | ((codePoint >> 6) & 0x3F));
            target[written++] = char(0x80 | (codePoint & 0x3F));
        }
        else
        {
            // Four bytes come from two units, so this branch stays under the three bytes per unit
            // that callers reserve; a single unit never needs more than three.
            target[written++] = char(0xF0 | (codePoint >> 18));
            target[written++] = char(0x80 | ((codePoint >> 12) & 0x3F));
            target[written++] = char(0x80 | ((codePoint >> 6) & 0x3F));
            target[written++] = char(0x80 | (codePoint & 0x3F));
        }
    }
    return written;
}

// Makes a string with its length set but its characters left for the caller to fill. Failure is
// reported as null, so callers must test the result before writing.
String* AllocateString(size_t units)
{
    const Class* stringClass = runtime::Corlib().string;
    if (!stringClass)
    {
        ErrorString("A managed string was requested before the runtime started");
        return nullptr;
    }
    if (units > kMaxManagedLength)
    {
        ErrorStringMsg("A managed string of %zu units is longer than the runtime allows", units);
        return nullptr;
    }
    // One unit beyond the text is reserved: 5 units take kStringCharsOffset plus 12 bytes. The
    // length field excludes that extra unit.
    const size_t size = kStringCharsOffset + (units + 1) * sizeof(char16_t);
    Object* object = runtime::AllocateInstance(stringClass, size);
    if (!object)
        return nullptr;
    String* text = static_cast<String*>(object);
    text->length = int32_t(units);
    return text;
}
} // namespace

namespace runtime
{
// Shared by plain objects, boxes, strings and arrays. The size is passed separately from the class
// because strings and arrays vary in size per instance.
Object* AllocateInstance(const Class* klass, size_t size)
{
    void* memory = heap::AllocateObject(klass, size);
    if (!memory)
        return nullptr;
    // The C++ constructor gives the object its vptr (and member initialisers);
    // the header's class is set after it, since the constructor clears it.
    if (klass->construct)
        klass->construct(memory);
    else
        ::new (memory) Object();
    Object* object = static_cast<Object*>(memory);
    object->klass = klass;
    return object;
}

Object* NewObject(const Class* klass)
{
    if (!klass)
    {
        ErrorString("corvid_object_new: no class");
        return nullptr;
    }
    // Strings and arrays are refused because their size depends on a length that this path does
    // not receive. The size test refuses a class whose instances could not even hold the object
    // header.
    if (klass->IsInterface() || (klass->kind & kClassAbstract) || klass->IsString() || klass->IsArray() ||
        (klass->kind & kClassGenericDefinition) || klass->instanceSize < kObjectHeaderSize)
    {
        ErrorStringMsg("corvid_object_new: instances of %s.%s cannot be created this way", klass->nameSpace,
                       klass->name);
        return nullptr;
    }
    return AllocateInstance(klass, klass->instanceSize);
}
} // namespace runtime

String* NewString(const char* utf8)
{
    // A null pointer counts as zero bytes and yields an empty string object, not null. Capping the
    // length before the cast keeps it from turning negative; text beyond the cap is cut.
    return NewString(utf8, utf8 ? int32_t(std::min<size_t>(std::strlen(utf8), kMaxManagedLength)) : 0);
}

String* NewString(const char* utf8, int32_t byteCount)
{
    if (byteCount < 0 || (!utf8 && byteCount > 0))
    {
        ErrorStringMsg("A managed string cannot be made from %d bytes", byteCount);
        return nullptr;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    // The first pass only measures, so the object can be allocated at its exact size. The bytes
    // must not change before the second pass, which writes with no bound of its own.
    const size_t units = DecodeUTF8(bytes, size_t(byteCount), nullptr);
    String* text = AllocateString(units);
    if (text)
        DecodeUTF8(bytes, size_t(byteCount), text->Chars());
    return text;
}

// Units are copied unchanged, so lone surrogates survive in the managed string and are replaced
// only when it is converted to UTF-8.
String* NewStringUTF16(const char16_t* units, int32_t count)
{
    if (count < 0 || (!units && count > 0))
    {
        ErrorStringMsg("A managed string cannot be made from %d units", count);
        return nullptr;
    }
    String* text = AllocateString(size_t(count));
    if (text && count > 0)
        std::memcpy(text->Chars(), units, size_t(count) * sizeof(char16_t));
    return text;
}

// Null and empty strings both come back as an empty result, so a caller that must tell them apart
// has to test the pointer first.
core::string ToUTF8(const String* text)
{
    core::string result;
    if (!text || text->length <= 0)
        return result;
    const size_t count = size_t(text->length);
    // Reserves the worst case, then trims to what was written: "a" followed by U+00E9 reserves 6
    // bytes and keeps 3.
    result.resize(count * 3);
    const size_t written = EncodeUTF8(text->Chars(), count, &result[0]);
    result.resize(written);
    return result;
}

Array* NewArray(const Class* elementClass, uintptr_t length)
{
    const Class* arrayClass = ArrayClassOf(elementClass);
    if (!arrayClass)
    {
        ErrorString("A managed array was requested without an element class");
        return nullptr;
    }
    // Dividing the available space, instead of multiplying the length, keeps the check itself from
    // overflowing. With a 32-bit size_t and 8-byte elements it stops lengths near 2^29, well
    // before the managed limit. The max with 1 avoids dividing by a zero element size.
    if (length > kMaxManagedLength ||
        length > (std::numeric_limits<size_t>::max() - kArrayDataOffset) / std::max<size_t>(arrayClass->elementSize, 1))
    {
        ErrorStringMsg("A managed array of %zu elements of %s is larger than the runtime allows", size_t(length),
                       elementClass->name);
        return nullptr;
    }
    const size_t size = kArrayDataOffset + size_t(length) * arrayClass->elementSize;
    Object* object = runtime::AllocateInstance(arrayClass, size);
    if (!object)
        return nullptr;
    Array* array = static_cast<Array*>(object);
    array->length = length;
    return array;
}

Object* BoxValue(const Class* valueClass, const void* value)
{
    // The size test also protects the subtraction below, which would wrap to a huge copy if the
    // instance were smaller than its header.
    if (!valueClass || !valueClass->IsValueType() || valueClass->instanceSize < kObjectHeaderSize)
    {
        ErrorStringMsg("Only values of value types can be boxed (%s)", valueClass ? valueClass->name : "no class");
        return nullptr;
    }
    Object* box = runtime::AllocateInstance(valueClass, valueClass->instanceSize);
    // instanceSize includes the header, so a 4-byte value has the header plus 4 and exactly 4
    // bytes are copied. A null value skips the copy and leaves the box as construction left it.
    if (box && value)
        std::memcpy(Unbox(box), value, valueClass->instanceSize - kObjectHeaderSize);
    return box;
}
} // namespace corvid

extern "C"
{
    CorvidObject* corvid_object_new(CorvidClass* klass)
    {
        return corvid::runtime::NewObject(klass);
    }

    CorvidObject* corvid_value_box(CorvidClass* valueClass, void* value)
    {
        return corvid::BoxValue(valueClass, value);
    }

    void* corvid_object_unbox(CorvidObject* object)
    {
        return object ? corvid::Unbox(object) : nullptr;
    }

    CorvidClass* corvid_object_get_class(CorvidObject* object)
    {
        return object ? const_cast<CorvidClass*>(object->klass) : nullptr;
    }

    CorvidString* corvid_string_new_wrapper(const char* text)
    {
        return corvid::NewString(text ? text : "");
    }

    CorvidString* corvid_string_new_len(const char* text, uint32_t byteCount)
    {
        // Checked while still unsigned, because a count such as 2,147,483,648 does not fit the
        // signed parameter of NewString.
        if (byteCount > uint32_t(corvid::kMaxManagedLength))
        {
            ErrorStringMsg("corvid_string_new_len: %u bytes is longer than a managed string", byteCount);
            return nullptr;
        }
        // The count is explicit, so zero bytes inside the text are kept as characters instead of
        // ending it.
        return corvid::NewString(text, int32_t(byteCount));
    }

    CorvidString* corvid_string_new_utf16(const uint16_t* units, int32_t count)
    {
        return corvid::NewStringUTF16(reinterpret_cast<const char16_t*>(units), count);
    }

    // Hands out the string's own storage, not a copy, so the pointer is usable only as long as the
    // string is.
    uint16_t* corvid_string_chars(CorvidString* text)
    {
        return text ? reinterpret_cast<uint16_t*>(text->Chars()) : nullptr;
    }

    int32_t corvid_string_length(CorvidString* text)
    {
        return text ? text->length : 0;
    }

    // The caller receives a new native buffer that nothing here keeps track of. A null string
    // gives an allocated empty text; null is returned only when allocation fails.
    char* corvid_string_to_utf8(CorvidString* text)
    {
        const size_t count = text && text->length > 0 ? size_t(text->length) : 0;
        // Three bytes per unit plus one for the terminator, so even an empty string needs a 1-byte
        // buffer.
        char* result = static_cast<char*>(corvid::heap::AllocateNative(count * 3 + 1));
        if (!result)
            return nullptr;
        const size_t written = count ? corvid::EncodeUTF8(text->Chars(), count, result) : 0;
        result[written] = '\0';
        return result;
    }

    CorvidArray* corvid_array_new(CorvidClass* elementClass, uintptr_t count)
    {
        return corvid::NewArray(elementClass, count);
    }

    uintptr_t corvid_array_length(CorvidArray* array)
    {
        return array ? array->length : 0;
    }

    // Expects the array class itself; null or a class that is not an array gives 0.
    int32_t corvid_array_element_size(CorvidClass* arrayClass)
    {
        return arrayClass && arrayClass->IsArray() ? int32_t(arrayClass->elementSize) : 0;
    }

    // Takes the element class instead: a value type occupies its instance size without the header,
    // since array slots hold no header, while other classes occupy one pointer.
    int32_t corvid_class_array_element_size(CorvidClass* klass)
    {
        if (!klass)
            return 0;
        return klass->IsValueType() ? int32_t(klass->instanceSize - corvid::kObjectHeaderSize)
                                    : int32_t(sizeof(corvid::Object*));
    }
}
