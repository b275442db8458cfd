/*
 * Translates built-in shader parameter names to indices and back. The static tables define the
 * numbering by row position; initialization copies them, with synonyms and array names, into four
 * sorted lists reached through one static pointer. Name queries search those lists and answer
 * false while the pointer is null, whereas the index-to-name functions read the static tables and
 * work at any time. The pointer has no lock, so initialization and cleanup must not overlap with
 * queries.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace builtin_shader_params_detail
{
// Gives a name the index of a row in one of the name tables. Only the pointer is held, so the
// string must outlive the lookup, as the literals here do.
struct NameAndIndex
{
    const char* name;
    int index;
};
// Describes a run of consecutive rows that can also be addressed by one name without a number.
struct ArrayName
{
    const char* name;
    int firstIndex;
    int size;
};

// A row's position is its parameter index, so the order must agree with the enum the callers use.
// The synonym and array tables below refer to rows by plain number: inserting a row here shifts
// everything after it, and those numbers must be changed too.
const char* const kVectorNames[] = {
    "orrery_LightColor0",
    "orrery_LightColor1",
    "orrery_LightColor2",
    "orrery_LightColor3",
    "orrery_LightColor4",
    "orrery_LightColor5",
    "orrery_LightColor6",
    "orrery_LightColor7",
    "orrery_LightPosition0",
    "orrery_LightPosition1",
    "orrery_LightPosition2",
    "orrery_LightPosition3",
    "orrery_LightPosition4",
    "orrery_LightPosition5",
    "orrery_LightPosition6",
    "orrery_LightPosition7",
    "orrery_SpotDirection0",
    "orrery_SpotDirection1",
    "orrery_SpotDirection2",
    "orrery_SpotDirection3",
    "orrery_SpotDirection4",
    "orrery_SpotDirection5",
    "orrery_SpotDirection6",
    "orrery_SpotDirection7",
    "orrery_LightAtten0",
    "orrery_LightAtten1",
    "orrery_LightAtten2",
    "orrery_LightAtten3",
    "orrery_LightAtten4",
    "orrery_LightAtten5",
    "orrery_LightAtten6",
    "orrery_LightAtten7",
    "orrery_VertexLightParams",
    "glstate_lightmodel_ambient",
    "_WorldSpaceLightPos0",
    "_LightColor0",
    "_WorldSpaceCameraPos",
    "orrery_WorldTransformParams",
    "_ProjectionParams",
    "_ScreenParams",
    "_ZBufferParams",
    "orrery_OrthoParams",
    "_LightPositionRange",
    "_LightProjectionParams",
    "orrery_Ambient",
    "orrery_LightmapFade",
    "orrery_OcclusionMaskSelector",
    "orrery_ProbesOcclusion",
    "_ShadowOffsets0",
    "_ShadowOffsets1",
    "_ShadowOffsets2",
    "_ShadowOffsets3",
    "_LightShadowData",
    "orrery_LightShadowBias",
    "_LightSplitsNear",
    "_LightSplitsFar",
    "orrery_ShadowSplitSpheres0",
    "orrery_ShadowSplitSpheres1",
    "orrery_ShadowSplitSpheres2",
    "orrery_ShadowSplitSpheres3",
    "orrery_ShadowSplitSqRadii",
    "orrery_ShadowCascadeScales",
    "orrery_ShadowFadeCenterAndType",
    "orrery_ShadowColor",
    "orrery_LODFade",
    "orrery_LightmapST",
    "orrery_DynamicLightmapST",
    "orrery_SHAr",
    "orrery_SHAg",
    "orrery_SHAb",
    "orrery_SHBr",
    "orrery_SHBg",
    "orrery_SHBb",
    "orrery_SHC",
    "_Time",
    "_SinTime",
    "_CosTime",
    "_PiTime",
    "orrery_DeltaTime",
    "orrery_4LightPosX0",
    "orrery_4LightPosY0",
    "orrery_4LightPosZ0",
    "orrery_4LightAtten0",
    "orrery_FogStart",
    "orrery_FogEnd",
    "orrery_FogDensity",
    "orrery_FogColor",
    "orrery_FogParams",
    "orrery_CameraWorldClipPlanes0",
    "orrery_CameraWorldClipPlanes1",
    "orrery_CameraWorldClipPlanes2",
    "orrery_CameraWorldClipPlanes3",
    "orrery_CameraWorldClipPlanes4",
    "orrery_CameraWorldClipPlanes5",
    "orrery_AmbientSky",
    "orrery_AmbientEquator",
    "orrery_AmbientGround",
    "orrery_IndirectSpecColor",
    "orrery_SpecCube0_HDR",
    "orrery_SpecCube0_BoxMax",
    "orrery_SpecCube0_BoxMin",
    "orrery_SpecCube0_ProbePosition",
    "orrery_SpecCube1_HDR",
    "orrery_SpecCube1_BoxMax",
    "orrery_SpecCube1_BoxMin",
    "orrery_SpecCube1_ProbePosition",
    "orrery_BillboardNormal",
    "orrery_BillboardTangent",
    "orrery_BillboardCameraParams",
    "orrery_ProbeVolumeMin",
    "orrery_ProbeVolumeSizeInv",
    "orrery_ProbeVolumeParams",
    "orrery_StereoEyeIndex",
    "orrery_LightIndicesOffsetAndCount",
    "orrery_4LightIndices0",
    "orrery_4LightIndices1",
    "orrery_MotionVectorsParams",
};

// Numbered by row like the vectors, with the four shadow matrices at 6..9 and orrery_WorldToLight
// at 15, as the synonym and array tables expect.
const char* const kMatrixNames[] = {
    "glstate_matrix_projection",
    "orrery_MatrixV",
    "orrery_MatrixInvV",
    "orrery_MatrixVP",
    "orrery_WorldToCamera",
    "orrery_CameraToWorld",
    "orrery_WorldToShadow0",
    "orrery_WorldToShadow1",
    "orrery_WorldToShadow2",
    "orrery_WorldToShadow3",
    "orrery_LightmapMatrix",
    "orrery_Projector",
    "orrery_ProjectorDistance",
    "orrery_ProjectorClip",
    "orrery_GUIClipTextureMatrix",
    "orrery_WorldToLight",
    "orrery_CameraProjection",
    "orrery_CameraInvProjection",
    "orrery_ProbeVolumeWorldToObject",
    "orrery_MatrixPreviousM",
    "orrery_MatrixPreviousVP",
    "orrery_MatrixNonJitteredVP",
};

// Both spellings of gray are rows of their own, so "gray" gives 3 and "grey" gives 4; a caller
// that treats them alike must handle both indices.
const char* const kTexEnvNames[] = {
    "white",
    "black",
    "red",
    "gray",
    "grey",
    "grayscaleRamp",
    "greyscaleRamp",
    "bump",
    "blackCube",
    "lightmap",
    "orrery_Lightmap",
    "orrery_LightmapInd",
    "orrery_ShadowMask",
    "orrery_DynamicLightmap",
    "orrery_DynamicDirectionality",
    "orrery_DynamicNormal",
    "_DitherMaskLOD",
    "_DitherMaskLOD2D",
    "orrery_RandomRotation16",
    "orrery_NHxRoughness",
    "orrery_SpecCube0",
    "orrery_SpecCube1",
    "orrery_ProbeVolumeSH",
};

// This numbering is separate from kMatrixNames, although some names are in both: orrery_MatrixV is
// 2 here and 1 there. An index from one table must not be used with the other.
const char* const kInstanceMatrixNames[] = {
    "orrery_ObjectToWorld", "orrery_WorldToObject",      "orrery_MatrixV",
    "orrery_MatrixInvV",    "glstate_matrix_projection", "orrery_MatrixVP",
};

// Light n maps to n for diffuse, 8 + n for position, 16 + n for spot direction and 24 + n for
// attenuation. So glstate_light2_position gives 10, the row of orrery_LightPosition2. Only lights
// 0 to 3 have these names.
const NameAndIndex kVectorSynonyms[] = {
    {"glstate_light0_diffuse", 0},        {"glstate_light0_position", 8},       {"glstate_light0_attenuation", 24},
    {"glstate_light0_spotDirection", 16}, {"glstate_light1_diffuse", 1},        {"glstate_light1_position", 9},
    {"glstate_light1_attenuation", 25},   {"glstate_light1_spotDirection", 17}, {"glstate_light2_diffuse", 2},
    {"glstate_light2_position", 10},      {"glstate_light2_attenuation", 26},   {"glstate_light2_spotDirection", 18},
    {"glstate_light3_diffuse", 3},        {"glstate_light3_position", 11},      {"glstate_light3_attenuation", 27},
    {"glstate_light3_spotDirection", 19},
};

// Several names may share an index: _World2Shadow, _World2Shadow0 and the two orrery_ forms all
// give 6, the first shadow matrix.
const NameAndIndex kMatrixSynonyms[] = {
    {"_World2Shadow", 6},          {"_World2Shadow0", 6},       {"_World2Shadow1", 7},
    {"_World2Shadow2", 8},         {"_World2Shadow3", 9},       {"orrery_World2Shadow", 6},
    {"orrery_World2Shadow0", 6},   {"orrery_World2Shadow1", 7}, {"orrery_World2Shadow2", 8},
    {"orrery_World2Shadow3", 9},   {"_WorldToCamera", 4},       {"_CameraToWorld", 5},
    {"_GUIClipTextureMatrix", 14}, {"_LightMatrix0", 15},       {"_Projector", 11},
    {"_ProjectorDistance", 12},    {"_ProjectorClip", 13},
};

// These indices are rows of kInstanceMatrixNames, not of kMatrixNames.
const NameAndIndex kInstanceMatrixSynonyms[] = {
    {"_Object2World", 0},
    {"_World2Object", 1},
};

// Each entry is name, first row and length, and must cover the numbered rows exactly:
// orrery_CameraWorldClipPlanes starts at 88 and spans 6 rows, 88..93.
const ArrayName kVectorArrays[] = {
    {"orrery_LightColor", 0, 8},
    {"orrery_LightPosition", 8, 8},
    {"orrery_SpotDirection", 16, 8},
    {"orrery_LightAtten", 24, 8},
    {"_ShadowOffsets", 48, 4},
    {"orrery_ShadowSplitSpheres", 56, 4},
    {"orrery_CameraWorldClipPlanes", 88, 6},
};

const ArrayName kMatrixArrays[] = {
    {"orrery_WorldToShadow", 6, 4},
};

// The index-to-name functions check against these counts, so a shorter table would be read past
// its end. Only the lengths are compared; swapped rows still compile.
static_assert(sizeof(kVectorNames) / sizeof(kVectorNames[0]) == kShaderVecBuiltinCount);
static_assert(sizeof(kMatrixNames) / sizeof(kMatrixNames[0]) == kShaderMatBuiltinCount);
static_assert(sizeof(kTexEnvNames) / sizeof(kTexEnvNames[0]) == kShaderTexEnvBuiltinCount);

// A sorted list searched by bisection. Fill it with Add, then call Sort once before the first
// Find; an unsorted list would make Find miss names that are present.
struct ParamNameLookup
{
    std::vector<NameAndIndex> entries; // sorted by strcmp
    std::vector<uint16_t> sizes;       // by index; empty for textures and instance matrices

    void Add(const char* name, int index) { entries.push_back({name, index}); }
    void Sort()
    {
        // The order must be the one Find searches by. The sort is not stable, so if a name were
        // added twice with different indices, which one Find returns would be unspecified.
        std::sort(entries.begin(), entries.end(),
                  [](const NameAndIndex& a, const NameAndIndex& b) { return std::strcmp(a.name, b.name) < 0; });
    }
    bool Find(const char* name, int* index) const
    {
        if (name == nullptr)
            return false;
        auto it = std::lower_bound(entries.begin(), entries.end(), name,
                                   [](const NameAndIndex& e, const char* n) { return std::strcmp(e.name, n) < 0; });
        // lower_bound stops at the first name not less than the one sought, which may be a
        // different name: "blac" stops at "black" and is rejected here.
        if (it == entries.end() || std::strcmp(it->name, name) != 0)
            return false;
        // The output is optional, and it is left untouched when the name is not found.
        if (index != nullptr)
            *index = it->index;
        return true;
    }
};

// The kinds are kept in separate lists because one name may belong to two of them with different
// indices.
struct Lookups
{
    ParamNameLookup instanceMatrices;
    ParamNameLookup vectors;
    ParamNameLookup matrices;
    ParamNameLookup texEnvs;
};

// Owned by the initialize and cleanup functions; null means that no names are known.
Lookups* s_Lookups = nullptr;

// Uses the row number as the index and leaves the list unsorted, so the caller can add synonyms
// before sorting.
template <size_t N> void AddTable(ParamNameLookup& lookup, const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i)
        lookup.Add(names[i], int(i));
}

// A table whose entries may be arrays: every name, its synonyms and the array
// names, each array's size recorded at its first index.
template <size_t N, size_t S, size_t A>
void AddArrayTable(ParamNameLookup& lookup, const char* const (&names)[N], const NameAndIndex (&synonyms)[S],
                   const ArrayName (&arrays)[A], size_t count)
{
    AddTable(lookup, names);
    // Each parameter counts as a single value until an array entry below says otherwise.
    lookup.sizes.assign(count, 1);
    for (const NameAndIndex& s : synonyms)
        lookup.Add(s.name, s.index);
    for (const ArrayName& a : arrays)
    {
        lookup.Add(a.name, a.firstIndex);
        // Only the first element carries the length: orrery_LightColor sets sizes[0] to 8 while
        // sizes[1] to sizes[7] stay 1. Since orrery_LightColor0 shares index 0, it reports 8 as
        // well.
        lookup.sizes[a.firstIndex] = uint16_t(a.size);
    }
    lookup.Sort();
}
} // namespace builtin_shader_params_detail

using namespace builtin_shader_params_detail;

BuiltinShaderParamValues::BuiltinShaderParamValues() : m_IsDirty(0)
{
    // Relies on the eight light positions having consecutive enumerators.
    for (int i = 0; i < 8; ++i)
        m_VectorParams[kShaderVecLightPosition0 + i].x = 1.0f;
}

void InitializeBuiltinShaderParamNames()
{
    // A repeated call keeps the existing tables.
    if (s_Lookups != nullptr)
        return;
    Lookups* lookups = new Lookups();
    AddTable(lookups->instanceMatrices, kInstanceMatrixNames);
    for (const NameAndIndex& s : kInstanceMatrixSynonyms)
        lookups->instanceMatrices.Add(s.name, s.index);
    lookups->instanceMatrices.Sort();

    AddArrayTable(lookups->vectors, kVectorNames, kVectorSynonyms, kVectorArrays, kShaderVecBuiltinCount);
    AddArrayTable(lookups->matrices, kMatrixNames, kMatrixSynonyms, kMatrixArrays, kShaderMatBuiltinCount);

    AddTable(lookups->texEnvs, kTexEnvNames);
    lookups->texEnvs.Sort();
    // Published only once all four lists are filled and sorted, because Find depends on the order.
    s_Lookups = lookups;
}

void CleanupBuiltinShaderParamNames()
{
    delete s_Lookups;
    // Resetting the pointer makes later queries answer false and lets initialization build the
    // tables again.
    s_Lookups = nullptr;
}

// Accepts table names, synonyms and array names alike: "orrery_LightPosition" and
// "glstate_light0_position" both give 8. Pass null for index to test the name only.
bool IsVectorBuiltinParam(const char* name, int* index)
{
    return s_Lookups != nullptr && s_Lookups->vectors.Find(name, index);
}

// Works like the vector query on the matrix list; "_World2Shadow2" gives 8.
bool IsMatrixBuiltinParam(const char* name, int* index)
{
    return s_Lookups != nullptr && s_Lookups->matrices.Find(name, index);
}

// Matching is exact and case-sensitive, so "white" is found and "White" is not.
bool IsTexEnvBuiltinParam(const char* name, int* index)
{
    return s_Lookups != nullptr && s_Lookups->texEnvs.Find(name, index);
}

// The index returned counts rows of kInstanceMatrixNames, so "_World2Object" gives 1.
bool IsShaderInstanceMatrixParam(const char* name, int* index)
{
    return s_Lookups != nullptr && s_Lookups->instanceMatrices.Find(name, index);
}

// Returns the table's own name, so a synonym does not survive a round trip: glstate_light0_diffuse
// gives 0, which comes back as orrery_LightColor0. A bad index yields a placeholder string, never
// null.
const char* GetBuiltinVectorParamName(int index)
{
    return index >= 0 && index < kShaderVecBuiltinCount ? kVectorNames[index] : "<noninit>";
}

const char* GetBuiltinMatrixParamName(int index)
{
    return index >= 0 && index < kShaderMatBuiltinCount ? kMatrixNames[index] : "<noninit>";
}

const char* GetBuiltinTexEnvParamName(int index)
{
    return index >= 0 && index < kShaderTexEnvBuiltinCount ? kTexEnvNames[index] : "<noninit>";
}

// Gives 0 for a parameter out of range. Before initialization the lengths are not known and each
// valid parameter reports 1, even the first element of an array.
int GetBuiltinVectorParamArraySize(BuiltinShaderVectorParam param)
{
    if (param < 0 || param >= kShaderVecBuiltinCount)
        return 0;
    return s_Lookups != nullptr ? s_Lookups->vectors.sizes[param] : 1;
}

// After initialization index 6 reports 4, the length of orrery_WorldToShadow, and 7 reports 1,
// because only the first row holds the length.
int GetBuiltinMatrixParamArraySize(BuiltinShaderMatrixParam param)
{
    if (param < 0 || param >= kShaderMatBuiltinCount)
        return 0;
    return s_Lookups != nullptr ? s_Lookups->matrices.sizes[param] : 1;
}
