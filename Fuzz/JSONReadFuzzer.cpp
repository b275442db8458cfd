// Text -> the JSON reader and every typed read of its values: scalars, strings,
// arrays and composite values, at the top level and nested. Nothing may crash
// or recurse without bound, whatever the text.
//
//   JSONReadFuzzer -max_total_time=600 /tmp/json-corpus
#include "Fuzz/FuzzEngine.h"
#include "Modules/JSONSerialize/JSONSerialize.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Transform/MathSerializeTraits.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// One field for each kind of value the reader is asked for: plain numbers, text, math types, and
// arrays of scalars, strings and composites. It is itself a composite, so it can also be read
// under a name or as an array element.
struct Everything
{
    int32_t i = 0;
    int16_t s = 0;
    uint16_t us = 0;
    uint8_t b = 0;
    int8_t sb = 0;
    uint32_t u = 0;
    int64_t l = 0;
    uint64_t ul = 0;
    float f = 0;
    double d = 0;
    bool flag = false;
    core::string text;
    Vector3f v3;
    Quaternionf q;
    ColorRGBAf color;
    ColorRGBA32 color32;
    AABB box;
    BitField mask;
    Vector4f v4;
    RectT<float> rect;
    RectT<int> rectInt;
    Matrix4x4f matrix;
    // Each array names its memory label here, so an Everything made by default, as the elements of
    // a vector are, needs no constructor of its own.
    dynamic_array<int32_t> ints{kMemTempAlloc};
    dynamic_array<uint8_t> bools{kMemTempAlloc};
    dynamic_array<int64_t> hex{kMemTempAlloc};
    dynamic_array<float> floats{kMemTempAlloc};
    std::vector<core::string> texts;
    dynamic_array<Vector3f> points{kMemTempAlloc};
    dynamic_array<BitField> masks{kMemTempAlloc};

    static const char* GetTypeString() { return "Everything"; }
    // One template serves both JSONRead and JSONWrite, so reading and writing use the same names
    // in the same order.
    template <class F> void Transfer(F& t)
    {
        t.Transfer(i, "i");
        t.Transfer(s, "s");
        t.Transfer(us, "us");
        // The flag asks for the boolean form, which the type uint8_t alone could not tell from a
        // small number.
        t.Transfer(b, "b", kJSONMetaBoolean);
        t.Transfer(sb, "sb");
        t.Transfer(u, "u");
        t.Transfer(l, "l");
        t.Transfer(ul, "ul", kJSONMetaHex64);
        t.Transfer(f, "f");
        t.Transfer(d, "d");
        t.Transfer(flag, "flag");
        t.Transfer(text, "text");
        t.Transfer(v3, "v3");
        t.Transfer(q, "q");
        t.Transfer(color, "color");
        t.Transfer(color32, "color32");
        t.Transfer(box, "box");
        t.Transfer(mask, "mask");
        t.Transfer(v4, "v4");
        t.Transfer(rect, "rect");
        t.Transfer(rectInt, "rectInt");
        t.Transfer(matrix, "matrix");
        t.Transfer(ints, "ints");
        t.Transfer(bools, "bools", kJSONMetaBoolean);
        t.Transfer(hex, "hex", kJSONMetaHex64);
        t.Transfer(floats, "floats");
        t.Transfer(texts, "texts");
        t.Transfer(points, "points");
        t.Transfer(masks, "masks");
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngine(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The fuzzer's bytes have no terminator, and the reader takes a pointer without a length. The
    // copy supplies the closing zero.
    const std::string text(reinterpret_cast<const char*>(data), size);
    JSONRead reader(text.c_str(), 0);
    Everything top;
    // Called directly, without a name, so the keys are looked up in the root object. With
    // {"i":1,"nested":{"i":2},"many":[{"i":3}]}, top.i becomes 1, nested.i 2 and many[0].i 3.
    top.Transfer(reader); // the fields at the top level
    Everything nested;
    reader.Transfer(nested, "nested");
    std::vector<Everything> many;
    reader.Transfer(many, "many");
    // What was read writes back out.
    JSONWrite writer(0);
    writer.Transfer(nested, "nested");
    core::string out;
    writer.OutputToString(out);
    return 0;
}
