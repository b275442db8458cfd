// The packed property sheet (ordering, colours, arrays, textures and their
// auxiliary vectors, the offset limit, hashing and the flat form, the queued
// sheet) and the lookup order of values (built-in, material, global, default).
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/LogRepeatingMessage.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Tintwork;

namespace property_sheet_tests
{
// Interns the text anew on each call. The checks below compare names by index, so they rely on
// equal text giving an equal index.
FastPropertyName Name(const char* text)
{
    FastPropertyName n;
    n.Init(text);
    return n;
}

// Callback for SetActiveColorSpaceSource; with it installed, values set as colours are converted
// when they are stored.
int LinearSpace()
{
    return 1;
}

// Keeps the linear source installed for one scope, so that a test which leaves early through an
// ASSERT still resets it. The destructor sets null rather than the previous source, so an inner
// scope would also end the outer one.
struct ScopedLinear
{
    ScopedLinear() { SetActiveColorSpaceSource(LinearSpace); }
    ~ScopedLinear() { SetActiveColorSpaceSource(nullptr); }
};

// Returns a copy, so the result stays valid when a later set grows the value buffer. A missing
// property gives -99 in each component, which makes the caller's comparison fail instead of
// passing index -1 to GetValuePtr.
Vector4f VectorAt(const ShaderPropertySheet& sheet, const char* name)
{
    const int index = sheet.FindVectorPropertyIndex(Name(name));
    if (index < 0)
        return Vector4f(-99, -99, -99, -99);
    const float* v = sheet.GetValuePtr(index);
    return Vector4f(v[0], v[1], v[2], v[3]);
}

// Compares within the few-ulp tolerance of EXPECT_FLOAT_EQ, so it can't prove that a value is
// exact; a test that needs this adds its own EXPECT_EQ. Failures are reported at these lines, not
// at the caller's.
void ExpectVector(const Vector4f& expected, const Vector4f& actual)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.z, actual.z);
    EXPECT_FLOAT_EQ(expected.w, actual.w);
}

// A property's index and its value offset move independently: a new float shifts the index of each
// vector behind it, while value bytes already written stay where they are.
TEST(PropertySheet, KindsStayGroupedAndValuesKeepTheirOffsets)
{
    ShaderPropertySheet sheet;
    sheet.SetFloat(Name("_A"), 1.0f);
    sheet.SetVector(Name("_V"), Vector4f(1, 2, 3, 4));
    // Taken while _V has index 1. Adding _B moves _V to index 2, and the offset must survive that
    // move.
    const int vectorOffset = sheet.FindVectorOffset(Name("_V"));
    sheet.SetFloat(Name("_B"), 2.0f);
    sheet.SetVector(Name("_A"), Vector4f(5, 6, 7, 8)); // one name, two kinds

    // Floats come before vectors, and within a kind the order is that of the first set: _A, _B,
    // then _V, _A.
    EXPECT_EQ(0, sheet.FindFloatPropertyIndex(Name("_A")));
    EXPECT_EQ(1, sheet.FindFloatPropertyIndex(Name("_B")));
    EXPECT_EQ(2, sheet.FindVectorPropertyIndex(Name("_V")));
    EXPECT_EQ(3, sheet.FindVectorPropertyIndex(Name("_A")));
    EXPECT_EQ(vectorOffset, sheet.FindVectorOffset(Name("_V")));
    EXPECT_EQ(-1, sheet.FindFloatOffset(Name("_V"))); // kinds do not mix
    ExpectVector(Vector4f(1, 2, 3, 4), VectorAt(sheet, "_V"));
    EXPECT_EQ(2.0f, *sheet.GetValuePtr(1));
    EXPECT_TRUE(sheet.HasProperty(Name("_A")));
    EXPECT_FALSE(sheet.HasProperty(Name("_Missing")));
    EXPECT_EQ(4, sheet.GetPropertyCount());

    sheet.SetFloat(Name("_B"), 3.0f); // overwrite in place: no new value bytes
    // 40 bytes for four values, with no padding: a vector needs only 4-byte alignment, so it can
    // directly follow a single float.
    EXPECT_EQ(size_t(4 + 16 + 4 + 16), sheet.GetValueBufferSize());
    EXPECT_EQ(3.0f, *sheet.GetValuePtr(1));
}

// Runs each input through a float and a vector marked as colours, checking both the stored linear
// value and the value read back in sRGB space.
TEST(PropertySheet, ColourConversionInLinearSpace)
{
    struct Case
    {
        float in;
        float stored;
        float readBack;
    };
    // 0.5 takes the sRGB curve, ((0.5 + 0.055) / 1.055)^2.4 = 0.214. Above 1 a plain power of 2.2
    // applies, so 2 is stored as about 4.59. Below 0 the linear segment's divisor of 12.92
    // applies, so -0.1 is stored as about -0.0077.
    const Case cases[] = {
        {0.5f, 0.21404114f, 0.5f},
        {1.0f, 1.0f, 1.0f},
        {2.0f, std::pow(2.0f, 2.2f), 2.0f},
        {-0.1f, -0.1f / 12.92f, 0.0f}, // negative stays negative, reads back as 0
        {0.0f, 0.0f, 0.0f},
    };
    ScopedLinear linear;
    for (const Case& c : cases)
    {
        ShaderPropertySheet sheet;
        sheet.SetFloat(Name("_F"), c.in, ShaderPropertySheet::kSetColor);
        sheet.SetVector(Name("_C"), Vector4f(c.in, c.in, c.in, c.in), ShaderPropertySheet::kSetColor);
        const int f = sheet.FindFloatPropertyIndex(Name("_F"));
        const int v = sheet.FindVectorPropertyIndex(Name("_C"));
        EXPECT_NEAR(c.stored, *sheet.GetValuePtr(f), 1e-6f) << c.in;
        EXPECT_NEAR(c.readBack, sheet.GetFloatValueInsRGBSpace(f), 1e-5f) << c.in;
        // Component 2 stands for the converted part of the stored vector here; the read-back check
        // below uses x.
        EXPECT_NEAR(c.stored, sheet.GetValuePtr(v)[2], 1e-6f) << c.in;
        EXPECT_EQ(c.in, sheet.GetValuePtr(v)[3]) << "w is never converted";
        EXPECT_NEAR(c.readBack, sheet.GetVectorValueInsRGBSpace(v).x, 1e-5f) << c.in;
        // A later plain set still converts: the property stays a colour.
        sheet.SetFloat(Name("_F"), c.in);
        EXPECT_NEAR(c.stored, *sheet.GetValuePtr(f), 1e-6f) << c.in;
    }
    // Ends linear space before the scope does, so the rest of the test sees the default source.
    // The destructor of linear sets null a second time, which changes nothing.
    SetActiveColorSpaceSource(nullptr);
    ShaderPropertySheet gamma;
    gamma.SetFloat(Name("_F"), 0.5f, ShaderPropertySheet::kSetColor);
    // Without the linear source the value is stored as given, yet the colour flag is still
    // recorded.
    EXPECT_EQ(0.5f, *gamma.GetValuePtr(0));
    EXPECT_TRUE(gamma.IsColor(0));
}

// Setting one component creates the vector from the given default if the name is new; otherwise it
// starts from the stored vector and ignores the default.
TEST(PropertySheet, VectorIndexedStartsFromTheStoredOrDefaultVector)
{
    ScopedLinear linear;
    ShaderPropertySheet sheet;
    // Component 3 is w. The default (0.5, 1, 0, 0) becomes (0.5, 1, 0, 0.5), with x left at 0.5
    // although the property is a colour.
    sheet.SetVectorIndexed(Name("_C"), 3, 0.5f, Vector4f(0.5f, 1, 0, 0), ShaderPropertySheet::kSetColor);
    // Setting w converts neither the value nor the default it starts from.
    ExpectVector(Vector4f(0.5f, 1, 0, 0.5f), VectorAt(sheet, "_C"));
    // _C exists, so the nines are unused. Only z is converted, because the property is already a
    // colour; x keeps its stored 0.5 and isn't converted again.
    sheet.SetVectorIndexed(Name("_C"), 2, 0.5f, Vector4f(9, 9, 9, 9));
    ExpectVector(Vector4f(0.5f, 1, 0.21404114f, 0.5f), VectorAt(sheet, "_C"));
    // For a new colour set through x, the default's colour components are converted along with the
    // value: y goes from 0.5 to 0.214 as well, while w stays 1.
    sheet.SetVectorIndexed(Name("_D"), 0, 0.5f, Vector4f(0, 0.5f, 0, 1), ShaderPropertySheet::kSetColor);
    ExpectVector(Vector4f(0.21404114f, 0.21404114f, 0, 1), VectorAt(sheet, "_D"));
}

// An array's size is fixed by its first set. Later sets may write fewer elements, but never grow
// or shrink it, and 1023 elements is the upper limit for any array.
TEST(PropertySheet, ArrayCountsAreCappedWithWarnings)
{
    ShaderPropertySheet sheet;
    std::vector<float> values(2000, 1.0f);
    LogCapture log;
    const int index = sheet.SetArrayProperty(Name("_W"), kShaderPropFloat, values.data(), 2000);
    ASSERT_GE(index, 0);
    EXPECT_EQ(1023, sheet.GetArraySize(index));
    EXPECT_TRUE(log.Contains("Property (_W) exceeds maximum allowed array size (2000). Cap to (1023)."));

    // 1500 exceeds both the limit and the existing size of 1023. The warning names the limit, and
    // the write still reaches the last element, 1022.
    std::vector<float> twos(1500, 2.0f);
    sheet.SetArrayProperty(Name("_W"), kShaderPropFloat, twos.data(), 1500);
    EXPECT_TRUE(log.Contains("Property (_W) exceeds maximum allowed array size (1500). Cap to (1023)."));
    EXPECT_EQ(2.0f, sheet.GetValuePtr(index)[1022]);

    // A shorter set replaces just the leading elements: 0 to 9 become 3, while element 10 keeps
    // the 2 from the previous set.
    std::vector<float> threes(10, 3.0f);
    sheet.SetArrayProperty(Name("_W"), kShaderPropFloat, threes.data(), 10);
    EXPECT_EQ(3.0f, sheet.GetValuePtr(index)[9]);
    EXPECT_EQ(2.0f, sheet.GetValuePtr(index)[10]);
    EXPECT_EQ(1023, sheet.GetArraySize(index));

    // The size is now fixed at 5, well under the limit, so the set of 8 values meets the other
    // cap: five are written and three are dropped.
    const int small = sheet.SetArrayProperty(Name("_S"), kShaderPropFloat, threes.data(), 5);
    sheet.SetArrayProperty(Name("_S"), kShaderPropFloat, twos.data(), 8);
    EXPECT_TRUE(log.Contains("Property (_S) exceeds previous array size (8 vs 5). Cap to previous size."));
    EXPECT_EQ(5, sheet.GetArraySize(small));
    EXPECT_EQ(2.0f, sheet.GetValuePtr(small)[4]);

    // A count of zero creates nothing and returns -1. Null data with a positive count does create
    // the array, filled with zeros; two vectors are eight floats, so index 7 is the last.
    EXPECT_EQ(-1, sheet.SetArrayProperty(Name("_Z"), kShaderPropVector, nullptr, 0));
    const int zeros = sheet.SetArrayProperty(Name("_Z"), kShaderPropVector, nullptr, 2);
    EXPECT_EQ(0.0f, sheet.GetValuePtr(zeros)[7]);
}

// A value's whole byte range has to stay under the limit of the offset field, and a set that
// breaks this is refused without changing the sheet.
TEST(PropertySheet, OffsetsBeyondTheFieldWidthAreRefused)
{
    ShaderPropertySheet sheet;
    std::vector<Matrix4x4f> matrices(1023, Matrix4x4f::identity);
    LogCapture log;
    char name[16];
    // 1023 matrices of 64 bytes are 65,472 bytes, and 16 such arrays take 1,047,552, which leaves
    // about 1 KB below 2^20 = 1,048,576.
    for (int i = 0; i < 16; ++i) // 16 x 65472 bytes: just under the limit
    {
        std::snprintf(name, sizeof(name), "_M%d", i);
        ASSERT_GE(sheet.SetArrayProperty(Name(name), kShaderPropMatrix, matrices.data(), 1023), 0);
    }
    EXPECT_EQ(0u, log.Count());
    // Size before the refused set. The later check for before + 20 shows that the refusal added no
    // bytes: 16 for the vector and 4 for the float.
    const size_t before = sheet.GetValueBufferSize();
    // The array would start at 1,047,552, still below 2^20, but end at 1,113,024. The refusal
    // therefore depends on where a value ends, not just on where it starts.
    EXPECT_EQ(-1, sheet.SetArrayProperty(Name("_Over"), kShaderPropMatrix, matrices.data(), 1023));
    EXPECT_TRUE(log.Contains("Property (_Over) does not fit in the property sheet"));
    sheet.SetVector(Name("_OverV"), Vector4f(1, 1, 1, 1)); // small values still fit
    sheet.SetFloat(Name("_Last"), 7.0f);
    EXPECT_EQ(before + 20, sheet.GetValueBufferSize());
    EXPECT_EQ(-1, sheet.FindPropertyIndex(Name("_Over"), kShaderPropMatrix));
    // Every descriptor still addresses its own bytes: nothing wrapped to a low offset.
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
        EXPECT_LE(size_t(sheet.GetValueOffset(i)), sheet.GetValueBufferSize() - 4) << i;
    EXPECT_EQ(7.0f, *sheet.GetValuePtr(sheet.FindFloatPropertyIndex(Name("_Last"))));
    std::vector<float> many(300, 1.0f); // 1200 bytes: beyond the last 1,003
    EXPECT_EQ(-1, sheet.SetArrayProperty(Name("_Tail"), kShaderPropFloat, many.data(), 300));
}

// Setting a texture also creates vectors named after it with the suffixes _ST, _TexelSize and
// _HDR. Later texture calls update these vectors, and they can be found by name like any other
// vector.
TEST(PropertySheet, TexturesKeepThreeAuxiliaryVectors)
{
    ShaderPropertySheet sheet;
    sheet.SetFloat(Name("_Before"), 1.0f);
    FastTexturePropertyName tex(Name("_MainTex"));
    // The dimension isn't set here, and the check for kTexDim2D below relies on that being the
    // default of TextureRef.
    TextureRef ref;
    ref.textureID = TextureID(7);
    ref.texelSize = Vector4f(1.0f / 64, 1.0f / 32, 64, 32);
    sheet.SetTextureFromTextureRef(tex, &ref);

    const int offset = sheet.FindTextureOffset(Name("_MainTex"));
    ASSERT_GE(offset, 0);
    EXPECT_EQ(7u, sheet.GetTexEnv(offset).m_TextureID.m_ID);
    EXPECT_EQ(kTexDim2D, sheet.GetTexEnv(offset).m_TexDim);
    // A new texture starts with scale (1, 1) and offset (0, 0), packed as scale in xy and offset
    // in zw.
    ExpectVector(Vector4f(1, 1, 0, 0), VectorAt(sheet, "_MainTex_ST"));
    ExpectVector(Vector4f(1.0f / 64, 1.0f / 32, 64, 32), VectorAt(sheet, "_MainTex_TexelSize"));
    ExpectVector(Vector4f(1, 1, 0, 0), VectorAt(sheet, "_MainTex_HDR"));
    EXPECT_TRUE(sheet.IsTextureAuxiliary(sheet.FindVectorPropertyIndex(Name("_MainTex_ST"))));
    EXPECT_EQ(1u, sheet.GetProperties().size()) << "auxiliaries are not saved properties";
    EXPECT_EQ(Name("_MainTex_HDR").index, tex.hdrName.index) << "derived names are kept";

    // Vectors added later do not move the stored auxiliary indices.
    sheet.SetVector(Name("_After"), Vector4f(2, 2, 2, 2));
    // Scale and offset values very close to 1 and 0 are snapped to them.
    sheet.SetTextureScaleAndOffset(tex, Vector2f(1.0000005f, 1.0f), Vector2f(0.0000001f, 0.0f));
    ExpectVector(Vector4f(1, 1, 0, 0), VectorAt(sheet, "_MainTex_ST"));
    // 1.0000005 is only about four ulps above 1, near enough for ExpectVector to accept it
    // unsnapped, so x is compared exactly here.
    EXPECT_EQ(1.0f, VectorAt(sheet, "_MainTex_ST").x) << "snapped exactly";
    // Component 2 of the packed vector is the x offset; the other three components must keep their
    // values.
    sheet.SetTextureScaleAndOffsetIndexed(tex, 2, 0.5f);
    ExpectVector(Vector4f(1, 1, 0.5f, 0), VectorAt(sheet, "_MainTex_ST"));
    ExpectVector(Vector4f(2, 2, 2, 2), VectorAt(sheet, "_After"));

    // A null reference unbinds the texture but keeps the property: its offset remains valid, the
    // ID becomes 0 and the texel size becomes all ones.
    sheet.SetTextureFromTextureRef(tex, nullptr);
    EXPECT_EQ(0u, sheet.GetTexEnv(offset).m_TextureID.m_ID);
    ExpectVector(Vector4f(1, 1, 1, 1), VectorAt(sheet, "_MainTex_TexelSize"));

    FastTexturePropertyName other(Name("_Mask"));
    // The arguments give the size first and the texel size second, while the vector stores them
    // the other way round: (1/16, 1/8, 16, 8).
    sheet.SetTextureWithExplicitSize(other, TextureID(9), 16, 8, 0.0625f, 0.125f);
    ExpectVector(Vector4f(0.0625f, 0.125f, 16, 8), VectorAt(sheet, "_Mask_TexelSize"));
    // Finds textures by ID rather than by name, and clears the ID while leaving the property in
    // the sheet.
    sheet.SetMatchingTextureIDToNone(TextureID(9));
    EXPECT_EQ(0u, sheet.GetTexEnv(sheet.FindTextureOffset(Name("_Mask"))).m_TextureID.m_ID);
}

// A mismatch produces a message but doesn't block the assignment: ID 3 is bound in all three
// cases. A property declared with kTexDimAny accepts a cubemap without a message.
TEST(PropertySheet, DimensionMismatchIsLoggedAndStillBound)
{
    struct Case
    {
        TextureDimension expected;
        bool logged;
    };
    const Case cases[] = {{kTexDim2D, true}, {kTexDimAny, false}, {kTexDimCUBE, false}};
    for (const Case& c : cases)
    {
        ShaderPropertySheet sheet;
        FastTexturePropertyName tex(Name("_Cube"));
        sheet.AddTextureFromInfo(tex, "white", c.expected);
        TextureRef cube;
        cube.textureID = TextureID(3);
        cube.dimension = kTexDimCUBE;
        LogCapture log;
        sheet.SetTextureFromTextureRef(tex, &cube);
        EXPECT_EQ(c.logged, log.Contains("Error assigning cubemap texture to 2D texture property '_Cube': Dimensions "
                                         "must match"))
            << c.expected;
        EXPECT_EQ(3u, sheet.GetTexEnv(sheet.FindTextureOffset(Name("_Cube"))).m_TextureID.m_ID);
    }
}

// The auxiliary vectors are copied by name, because the same vector can have a different index in
// each sheet.
TEST(PropertySheet, CopyingATextureBringsItsAuxiliaries)
{
    ScopedLinear linear;
    ShaderPropertySheet from;
    FastTexturePropertyName tex(Name("_MainTex"));
    from.SetTextureWithExplicitSize(tex, TextureID(5), 4, 4, 0.25f, 0.25f);
    const int st = from.FindVectorPropertyIndex(Name("_MainTex_ST"));
    ShaderPropertySheet to;
    // Occupies the first vector slot of the target, so that the indices of the auxiliary vectors
    // differ between the two sheets.
    to.SetVector(Name("_Other"), Vector4f(0, 0, 0, 0));
    to.CopyTextureWithAuxiliaryPropertiesFrom(Name("_MainTex"), from);
    const int offset = to.FindTextureOffset(Name("_MainTex"));
    ASSERT_GE(offset, 0);
    EXPECT_EQ(5u, to.GetTexEnv(offset).m_TextureID.m_ID);
    // The index held by the source record would point to a wrong vector in this sheet, so the
    // copied record holds -1 instead.
    EXPECT_EQ(-1, to.GetTextureProperty(offset).scaleOffsetIndex);
    ExpectVector(Vector4f(0.25f, 0.25f, 4, 4), VectorAt(to, "_MainTex_TexelSize"));
    EXPECT_EQ(from.GetDescriptor(st) & ShaderPropertySheet::kTextureAuxBit,
              to.GetDescriptor(to.FindVectorPropertyIndex(Name("_MainTex_ST"))) & ShaderPropertySheet::kTextureAuxBit);

    // Copying a colour vector keeps its stored (linear) value: no second conversion.
    from.SetVector(Name("_Tint"), Vector4f(0.5f, 0.5f, 0.5f, 1), ShaderPropertySheet::kSetColor);
    // The target is already a colour, so a copy made through the ordinary set would convert again
    // and store about 0.038 instead of 0.214.
    to.SetVector(Name("_Tint"), Vector4f(0, 0, 0, 0), ShaderPropertySheet::kSetColor);
    to.CopyVectorPropertyFrom(from, from.FindVectorPropertyIndex(Name("_Tint")));
    EXPECT_NEAR(0.21404114f, VectorAt(to, "_Tint").x, 1e-6f);
}

// Serializes a sheet with several kinds of property, then lets a second sheet use those bytes in
// place until its first write.
TEST(PropertySheet, FlatFormRoundTripsAndIsAdoptedWithoutCopying)
{
    ShaderPropertySheet empty;
    // Six 4-byte bounds and two 4-byte hashes make 32 bytes, even with no properties.
    EXPECT_EQ(32u, empty.GetSerializeSize());
    EXPECT_EQ(0u, empty.ComputeHash());

    ShaderPropertySheet sheet;
    sheet.SetFloat(Name("_F"), 1.5f);
    sheet.SetVector(Name("_V"), Vector4f(1, 2, 3, 4));
    sheet.SetMatrix(Name("_M"), Matrix4x4f::identity);
    sheet.SetComputeBuffer(Name("_B"), ComputeBufferID(11));
    FastTexturePropertyName tex(Name("_T"));
    sheet.SetTextureWithExplicitSize(tex, TextureID(2), 8, 8, 0.125f, 0.125f);
    const uint32_t hash = sheet.ComputeHash();
    EXPECT_NE(0u, hash);

    // Words rather than bytes keep the buffer aligned for the floats and integers that are read in
    // place; the size is rounded up to whole words.
    std::vector<uint32_t> storage((sheet.GetSerializeSize() + 3) / 4);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(storage.data());
    sheet.SerializeTo(bytes);
    // A snapshot to compare with after the writes below. The storage itself must outlive the
    // adopted sheet's use of it, since adopting makes no copy.
    const std::vector<uint32_t> original = storage;

    ShaderPropertySheet adopted;
    ASSERT_TRUE(adopted.SerializeFromExternal(bytes, sheet.GetSerializeSize()));
    EXPECT_EQ(hash, adopted.GetHash());
    EXPECT_EQ(sheet.GetLayoutHash(), adopted.GetLayoutHash());
    // The values follow 24 bytes of bounds and, for each property, a 4-byte name and a 4-byte
    // descriptor.
    EXPECT_EQ(adopted.GetValueBuffer(), bytes + 24 + 8 * sheet.GetPropertyCount()) << "not copied";
    // GetHash above returned the hash that came with the bytes; this one is computed again from
    // the adopted contents and must agree.
    EXPECT_EQ(hash, adopted.ComputeHash());
    EXPECT_EQ(11u, adopted.GetComputeBuffer(adopted.FindComputeBufferOffset(Name("_B"))).m_ID);
    ExpectVector(Vector4f(1, 2, 3, 4), VectorAt(adopted, "_V"));

    // Writing copies first: the adopted bytes belong to someone else.
    adopted.SetFloat(Name("_F"), 9.0f);
    // The first write replaced a value and this one adds a property. Neither may touch the
    // storage.
    adopted.SetFloat(Name("_G"), 9.0f);
    EXPECT_EQ(original, storage);
    EXPECT_EQ(9.0f, *adopted.GetValuePtr(adopted.FindFloatPropertyIndex(Name("_F"))));
    EXPECT_NE(hash, adopted.ComputeHash());

    ShaderPropertySheet fromEmpty;
    std::vector<uint32_t> emptyBytes(8, 0);
    empty.SerializeTo(reinterpret_cast<uint8_t*>(emptyBytes.data()));
    EXPECT_TRUE(fromEmpty.SerializeFromExternal(reinterpret_cast<uint8_t*>(emptyBytes.data()), 32));
    EXPECT_EQ(0, fromEmpty.GetPropertyCount());
}

// Each case damages one word of a valid form, or shortens it, and expects a refusal with one
// message and an empty target.
TEST(PropertySheet, CorruptFlatFormsAreRefused)
{
    ShaderPropertySheet sheet;
    sheet.SetFloat(Name("_F"), 1.5f);
    sheet.SetVector(Name("_V"), Vector4f(1, 2, 3, 4));
    // 17 words: 6 bounds, 2 names, 2 descriptors, 5 words of values (1 for the float, 4 for the
    // vector) and 2 hashes.
    std::vector<uint32_t> good((sheet.GetSerializeSize()) / 4);
    sheet.SerializeTo(reinterpret_cast<uint8_t*>(good.data()));
    // Words: 0-5 bounds, 6-7 names, 8-9 descriptors, 10-14 values, 15-16 hashes.
    struct Case
    {
        const char* what;
        int word;
        uint32_t value;
        // Zero means that the word is patched and the full size is passed; any other number is
        // passed as the size, with the bytes left intact.
        size_t size;
    };
    // A descriptor has its element count from bit 20 up and its byte offset below. Offset 8 plus
    // 16 bytes ends at 24, past the 20 bytes of values. Offset 2 ends at 18 and would fit, so only
    // its alignment is wrong. In the bounds, a 0 in word 2 falls below the 1 before it.
    const Case cases[] = {
        {"first bound not 0", 0, 1, 0},
        {"bounds decrease", 2, 0, 0},
        {"count beyond the size", 5, 1000, 0},
        {"vector beyond the values", 9, (1u << 20) | 8, 0},
        {"zero elements", 8, 0, 0},
        {"misaligned offset", 9, (1u << 20) | 2, 0},
        {"too short", 0, 0, 20},
    };
    for (const Case& c : cases)
    {
        std::vector<uint32_t> bytes = good;
        if (c.size == 0)
            bytes[c.word] = c.value;
        ShaderPropertySheet target;
        LogCapture log;
        EXPECT_FALSE(target.SerializeFromExternal(reinterpret_cast<uint8_t*>(bytes.data()),
                                                  c.size != 0 ? c.size : bytes.size() * 4))
            << c.what;
        EXPECT_EQ(0, target.GetPropertyCount()) << c.what;
        EXPECT_EQ(1u, log.Count()) << c.what;
    }
}

// A queued vector with a new name waits outside the sheet until FlushQueue inserts it behind the
// existing vectors, which moves the textures up by the number inserted.
TEST(PropertySheet, QueuedVectorsJoinTheirKindAtTheFlush)
{
    DynamicPropertySheet sheet;
    sheet.SetFloat(Name("_F1"), 1);
    sheet.SetFloat(Name("_F2"), 2);
    sheet.SetVector(Name("_V0"), Vector4f(0, 0, 0, 0));
    // Without auxiliary vectors the sheet holds just four properties, so the texture's index is 2
    // floats + 1 vector = 3.
    sheet.SetTextureWithNoAuxiliaryProperties(Name("_T"), TextureID(4), kTexDim2D);
    EXPECT_EQ(3, sheet.FindTexturePropertyIndex(Name("_T")));
    EXPECT_FALSE(sheet.IsDirty());
    sheet.SetVectorQueued(Name("_Q1"), Vector4f(1, 1, 1, 1));
    sheet.SetVectorQueued(Name("_Q2"), Vector4f(2, 2, 2, 2));
    sheet.SetVectorQueued(Name("_Q3"), Vector4f(3, 3, 3, 3));
    sheet.SetVectorQueued(Name("_V0"), Vector4f(5, 5, 5, 5)); // existing: in place
    EXPECT_TRUE(sheet.IsDirty());
    EXPECT_EQ(-1, sheet.FindVectorPropertyIndex(Name("_Q1"))) << "invisible until flushed";
    sheet.FlushQueue();
    EXPECT_FALSE(sheet.IsDirty());
    // The queue keeps its order within the vectors, and _V0 appears once because its queued set
    // changed the existing value.
    const char* order[] = {"_F1", "_F2", "_V0", "_Q1", "_Q2", "_Q3", "_T"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Name(order[i]).index, sheet.GetName(i).index) << i;
    EXPECT_EQ(6, sheet.FindTexturePropertyIndex(Name("_T")));
    // The texture's index went from 3 to 6, yet its record must still be reachable through its
    // offset.
    EXPECT_EQ(4u, sheet.GetTexEnv(sheet.FindTextureOffset(Name("_T"))).m_TextureID.m_ID);
    ExpectVector(Vector4f(2, 2, 2, 2), VectorAt(sheet, "_Q2"));
    ExpectVector(Vector4f(5, 5, 5, 5), VectorAt(sheet, "_V0"));
    // Bound 2 is the end of the vectors: 2 floats + 4 vectors = 6.
    EXPECT_EQ(sheet.GetTypeBound(2), 6);
}

// ---- Lookup order -------------------------------------------------------------------------------------------------

TEST(PropertyLookup, BuiltinsThenMaterialThenGlobalThenDefault)
{
    const FastPropertyName time = Name("_Time");
    ASSERT_TRUE(time.IsBuiltin());
    ShaderPropertySheet material;
    ShaderPropertySheet global;
    // A decoy: a built-in name must never be answered from the material, so these nines must not
    // come back.
    material.SetVector(time, Vector4f(9, 9, 9, 9));
    material.SetVector(Name("_Both"), Vector4f(1, 1, 1, 1));
    global.SetVector(Name("_Both"), Vector4f(2, 2, 2, 2));
    global.SetVector(Name("_GlobalOnly"), Vector4f(3, 3, 3, 3));
    material.SetVector(Name("_VectorOnly"), Vector4f(4, 4, 4, 4));
    global.SetVector(Name("_VectorOnly"), Vector4f(4, 4, 4, 4));

    struct Case
    {
        FastPropertyName name;
        // The getters share one signature, so a single table can drive them all.
        PropertyLocation (*get)(const ShaderPropertySheet*, const ShaderPropertySheet*, FastPropertyName);
        PropertySource source;
        float first;
    };
    // Read from the device rather than written as a constant, because other tests in this file
    // change the built-in time.
    const float builtinTime = GetGfxDevice().GetBuiltinParamValues().GetVectorParams()[time.BuiltinIndex()].x;
    // _VectorOnly is in both sheets, but not as a float, so GetFloat reports it missing. An
    // uninitialised name is reported as unset, which is distinct from missing. Each case returns
    // readable data, which the loop below dereferences.
    const Case cases[] = {
        {time, shaderprops::GetVector, kPropertySourceBuiltin, builtinTime},
        {time, shaderprops::GetFloat, kPropertySourceBuiltin, builtinTime}, // built-ins whatever the kind
        {Name("_Both"), shaderprops::GetVector, kPropertySourceLocal, 1},
        {Name("_GlobalOnly"), shaderprops::GetVector, kPropertySourceGlobal, 3},
        {Name("_VectorOnly"), shaderprops::GetFloat, kPropertySourceMissing, 0},
        {Name("_Nothing"), shaderprops::GetMatrix, kPropertySourceMissing, 1}, // identity
        {FastPropertyName(), shaderprops::GetVector, kPropertySourceUnset, 0},
    };
    for (const Case& c : cases)
    {
        const PropertyLocation loc = c.get(&material, &global, c.name);
        EXPECT_EQ(c.source, loc.source) << c.name.GetName();
        EXPECT_EQ(c.first, static_cast<const float*>(loc.data)[0]) << c.name.GetName();
    }
    // The material sheet may be null; the lookup then goes on to the global sheet.
    EXPECT_EQ(kPropertySourceGlobal, shaderprops::GetVector(nullptr, &global, Name("_Both")).source);
}

// If the material's texture has the wrong dimension, the lookup tries the built-in texture the
// material names as its default, and only then the global sheet.
TEST(PropertyLookup, TexturesOfTheWrongShapeFallBackToTheirDefaultName)
{
    const FastPropertyName white = Name("white");
    ASSERT_TRUE(white.IsBuiltin());
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    // This reference points into the device's shared built-in values, so the record is copied
    // first and put back later. Only EXPECT checks lie in between, so a failed check can't skip
    // the restore.
    TexEnv& slot = builtins.GetWritableTexEnvParam(white.BuiltinIndex());
    const TexEnv saved = slot;
    slot.m_TextureID = TextureID(100);
    slot.m_TexDim = kTexDim2D;

    ShaderPropertySheet material;
    FastTexturePropertyName tex(Name("_MainTex"));
    // Declaring the property with kTexDimAny lets the cubemap be assigned below without a mismatch
    // message.
    material.AddTextureFromInfo(tex, "white", kTexDimAny);
    TextureRef cube;
    cube.textureID = TextureID(3);
    cube.dimension = kTexDimCUBE;
    material.SetTextureFromTextureRef(tex, &cube);
    ShaderPropertySheet global;
    // Has the same name as the material's texture and the 2D shape that one case asks for, to show
    // that the material's default name still wins over it.
    global.SetTextureWithNoAuxiliaryProperties(Name("_MainTex"), TextureID(50), kTexDim2D);
    global.SetTextureWithNoAuxiliaryProperties(Name("_Other"), TextureID(51), kTexDim3D);

    struct Case
    {
        FastPropertyName name;
        TextureDimension dim;
        PropertySource source;
        uint32_t texture;
    };
    // For _MainTex as 2D, the material's cubemap doesn't fit and "white" supplies texture 100,
    // ahead of the global 50. _Other as 2D finds just a 3D texture and no default name, so it is
    // missing.
    const Case cases[] = {
        {Name("_MainTex"), kTexDimCUBE, kPropertySourceLocal, 3},
        {Name("_MainTex"), kTexDimAny, kPropertySourceLocal, 3},
        {Name("_MainTex"), kTexDim2D, kPropertySourceBuiltin, 100}, // the material's default name
        {Name("_Other"), kTexDim2D, kPropertySourceMissing, 0},
        {Name("_Other"), kTexDim3D, kPropertySourceGlobal, 51},
        {white, kTexDim2D, kPropertySourceBuiltin, 100},
    };
    for (const Case& c : cases)
    {
        PropertySource source;
        int offset;
        const TexEnv& env = shaderprops::GetTexEnv(&material, &global, c.name, c.dim, false, source, offset);
        EXPECT_EQ(c.source, source) << c.name.GetName() << " " << c.dim;
        EXPECT_EQ(c.texture, env.m_TextureID.m_ID) << c.name.GetName() << " " << c.dim;
        if (c.source == kPropertySourceMissing)
        {
            // The record returned for a missing texture still carries the requested dimension, so
            // a caller can choose a fitting fallback from it.
            EXPECT_EQ(c.dim, env.m_TexDim);
        }
    }
    // Without the built-in's texture the global sheet is tried.
    slot = saved;
    PropertySource source;
    int offset;
    EXPECT_EQ(50u, shaderprops::GetTexEnv(&material, &global, Name("_MainTex"), kTexDim2D, false, source, offset)
                       .m_TextureID.m_ID);
}

// A buffer with ID 0 counts as not bound, so the material's entry doesn't hide the global one. An
// uninitialised name is again reported as unset.
TEST(PropertyLookup, ComputeBufferZeroFallsThrough)
{
    ShaderPropertySheet material;
    ShaderPropertySheet global;
    material.SetComputeBuffer(Name("_Buf"), ComputeBufferID(0));
    global.SetComputeBuffer(Name("_Buf"), ComputeBufferID(8));
    PropertySource source;
    int offset;
    EXPECT_EQ(8u, shaderprops::GetComputeBuffer(&material, &global, Name("_Buf"), source, offset).m_ID);
    EXPECT_EQ(kPropertySourceGlobal, source);
    shaderprops::GetComputeBuffer(&material, &global, FastPropertyName(), source, offset);
    EXPECT_EQ(kPropertySourceUnset, source);
}

// At namespace scope because the time source is a plain function, which has no other way to reach
// values that a test sets.
ShaderTimeValues s_Clock;
ShaderTimeValues TestClock()
{
    return s_Clock;
}

// Drives the built-in time vectors from a fake clock and checks how they are derived, including a
// delta limited to between 0.005 and 0.2.
TEST(GlobalShaderProperties, TimeVectorsWithClampedDeltas)
{
    SetShaderTimeSource(TestClock);
    struct Case
    {
        float time;
        float delta;
        Vector4f expectedTime;
        Vector4f expectedDelta;
    };
    // The time vector is (t/20, t, 2t, 3t), so t = 2 gives (0.1, 2, 4, 6). The delta vector pairs
    // each delta with its reciprocal: 0 is raised to 0.005 and gives 200, and 1 is lowered to 0.2
    // and gives 5.
    const Case cases[] = {
        {2.0f, 0.0f, Vector4f(0.1f, 2, 4, 6), Vector4f(0.005f, 200, 0.005f, 200)},
        {1.0f, 1.0f, Vector4f(0.05f, 1, 2, 3), Vector4f(0.2f, 5, 0.2f, 5)},
        {4.0f, 0.02f, Vector4f(0.2f, 4, 8, 12), Vector4f(0.02f, 50, 0.02f, 50)},
    };
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    for (const Case& c : cases)
    {
        // Both delta fields get the same number, which is why the two halves of the expected delta
        // vector are equal.
        s_Clock = {c.time, c.delta, c.delta};
        // Cleared in each round, so that the check below proves that this update marked the values
        // dirty.
        values.SetDirty(false);
        // A negative argument selects the installed clock.
        UpdateGlobalShaderProperties(-1.0f);
        EXPECT_TRUE(values.IsDirty());
        ExpectVector(c.expectedTime, values.GetVectorParams()[Name("_Time").BuiltinIndex()]);
        ExpectVector(c.expectedDelta, values.GetVectorParams()[Name("orrery_DeltaTime").BuiltinIndex()]);
        const Vector4f pi = values.GetVectorParams()[Name("_PiTime").BuiltinIndex()];
        // For t = 2 this is 8 modulo pi, about 1.717.
        EXPECT_FLOAT_EQ(std::fmod(4 * c.time, 3.1415927f), pi.w);
        EXPECT_FLOAT_EQ(std::sin(c.time / 8), values.GetVectorParams()[Name("_SinTime").BuiltinIndex()].x);
    }
    UpdateGlobalShaderProperties(10.0f); // an explicit time wins over the clock
    EXPECT_FLOAT_EQ(10.0f, values.GetVectorParams()[Name("_Time").BuiltinIndex()].y);
    SetShaderTimeSource(nullptr);
}

// Follows the shared context from creation to cleanup. Its global sheet stays the same object
// throughout, even when another context is copied into it.
TEST(GlobalShaderProperties, SharedContextOwnsItsGlobalSheetAndKeys)
{
    ShaderPassContextInitialize();
    // Has to be an ASSERT, since the lines below dereference the pointer.
    ASSERT_NE(nullptr, g_SharedPassContext);
    GetGlobalShaderProperties().SetFloat(Name("_GlobalF"), 2.0f);
    EXPECT_EQ(&GetGlobalShaderProperties(), g_SharedPassContext->globals);
    ShaderPassContext copy;
    copy.CopyFrom(*g_SharedPassContext);
    const PropertyLocation seen = shaderprops::GetFloat(nullptr, copy.globals, Name("_GlobalF"));
    ASSERT_EQ(kPropertySourceGlobal, seen.source);
    EXPECT_EQ(2.0f, *static_cast<const float*>(seen.data));
    ShaderPropertySheet replacement;
    replacement.SetFloat(Name("_GlobalF"), 5.0f);
    ShaderPassContext other;
    other.globals = &replacement;
    other.stencilStateEnabled = false;
    // Taking over the pointer instead of the contents would leave the shared context pointing at a
    // local sheet that dies with this test.
    g_SharedPassContext->CopyFrom(other); // contents copied into the shared sheet
    EXPECT_EQ(&GetGlobalShaderProperties(), g_SharedPassContext->globals);
    EXPECT_EQ(5.0f, *GetGlobalShaderProperties().GetValuePtr(0));
    EXPECT_FALSE(g_SharedPassContext->stencilStateEnabled);
    ShaderPassContextCleanup();
    EXPECT_EQ(nullptr, g_SharedPassContext);

    cbkeys::InitializeGlobalCBKeys();
    // A key holds the buffer's size in its upper 32 bits and the name's index in its lower 32
    // bits; the two checks below take one half each.
    EXPECT_EQ(MakeCbKey(Name("OrreryDrawCallInfo").index, 16), cbkeys::Get(cbkeys::kDrawCallInfo));
    EXPECT_EQ(1088u, uint32_t(cbkeys::Get(cbkeys::kInternalStereoGlobals) >> 32));
    EXPECT_EQ(Name("OrreryEyeIndex_Right").index, int32_t(uint32_t(cbkeys::Get(cbkeys::kEyeIndexRight))));
}
} // namespace property_sheet_tests

namespace property_sheet_tests
{
// PrepareData binds the record's own texture only if one is set and its multisample state matches
// the sampler's. Otherwise it binds the default texture of the record's dimension, with a message
// just for the mismatches.
TEST(TexEnvPrepareData, MultisampleMismatchesBindTheDefaultTextureWithAnError)
{
    struct Case
    {
        bool recordMS, samplerMS;
        uint32_t textureID;
        // Follows the record, not the sampler: a multisampled record on an ordinary sampler still
        // reports 1, although the default texture is bound.
        uint8_t outMS;
        bool bindsRecord;
        const char* message; // null: no message
    };
    const Case cases[] = {
        {false, false, 7, 0, true, nullptr},
        {true, true, 7, 1, true, nullptr},
        {false, false, 0, 0, false, nullptr}, // nothing bound: the dimension's default
        {true, false, 7, 1, false,
         "A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid undefined "
         "behavior. Please use Texture2DMS in the shader."},
        {false, true, 7, 0, false,
         "A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid undefined "
         "behavior. Please enable the bindMS flag on the texture."},
    };
    for (const Case& c : cases)
    {
        Tintwork::TexEnv env;
        env.m_TextureID = TextureID(c.textureID);
        env.m_TexDim = kTexDim2D;
        env.m_MultiSampled = c.recordMS ? 1 : 0;
        GfxTextureParam out;
        // Repeated messages are suppressed across calls, so this state is reset to keep an earlier
        // case or test from hiding the message expected here.
        ClearRepeatingLogMessageState();
        LogCapture log;
        env.PrepareData(3, 5, c.samplerMS, &out);
        env.PrepareData(3, 5, c.samplerMS, &out); // a draw repeats: one message
        // The texture and sampler slots are passed through in every case, including those that end
        // with the default texture.
        EXPECT_EQ(3, out.textureIndex);
        EXPECT_EQ(5, out.samplerIndex);
        EXPECT_EQ(c.outMS, out.multiSampled);
        EXPECT_EQ(c.bindsRecord ? TextureID(c.textureID) : builtintex::GetDefaultTexture(kTexDim2D), out.texture)
            << c.recordMS << c.samplerMS << c.textureID;
        if (c.message != nullptr)
            EXPECT_EQ(1u, log.CountContaining(c.message));
        else
            EXPECT_EQ(0u, log.Count());
    }
}
} // namespace property_sheet_tests
