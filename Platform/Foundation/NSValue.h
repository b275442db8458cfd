#pragma once
// A boxed plain value with its type encoding, as notifications carry records
// and numbers between objects:
//
//   NSValue boxed = NSValue::valueWithBytes(&info, sizeof(info), "{GSensor_info=iiiiiiiiiiii}");
//   GSensor_info copy;
//   if (boxed.getValue(&copy, sizeof(copy), "{GSensor_info=iiiiiiiiiiii}")) use(copy);
//   NSValue seconds = NSValue::numberWithInt(9);   // NSNumber
//   int32_t left = seconds.intValue();
//
// The bytes live inside the value (no allocation); the type encoding must be a
// text that outlives it, normally a literal.
#include <cstddef>
#include <cstdint>
#include <cstring>

class NSValue
{
public:
    static constexpr size_t kMaxSize = 64;

    NSValue() = default;
    // Sizes above kMaxSize give an empty value of that type.
    static NSValue valueWithBytes(const void* bytes, size_t size, const char* objCType)
    {
        NSValue value;
        value.m_Type = objCType != nullptr ? objCType : "";
        if (bytes != nullptr && size <= kMaxSize)
        {
            memcpy(value.m_Bytes, bytes, size);
            value.m_Size = size;
        }
        return value;
    }
    static NSValue numberWithInt(int32_t number) { return valueWithBytes(&number, sizeof(number), "i"); }

    const char* objCType() const { return m_Type; }
    size_t size() const { return m_Size; }
    // Copies the bytes out; false (nothing copied) when the type or size differs.
    bool getValue(void* out, size_t size, const char* objCType) const
    {
        if (out == nullptr || size != m_Size || objCType == nullptr || strcmp(objCType, m_Type) != 0)
            return false;
        memcpy(out, m_Bytes, size);
        return true;
    }
    // 0 unless the value is a boxed int.
    int32_t intValue() const
    {
        int32_t number = 0;
        return getValue(&number, sizeof(number), "i") ? number : 0;
    }

private:
    const char* m_Type = "";
    size_t m_Size = 0;
    unsigned char m_Bytes[kMaxSize] = {};
};
