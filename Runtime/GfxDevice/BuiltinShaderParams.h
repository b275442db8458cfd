#pragma once
// The built-in shader parameters: values the engine itself fills (matrices,
// lights, fog, time, default textures), their fixed numbering and the name
// lookups that map shader names to it.
//
//   InitializeBuiltinShaderParamNames();          // once, with the common property names
//   int index;
//   if (IsVectorBuiltinParam("orrery_LightColor", &index)) ...   // 0, an array of 8
//   device.GetBuiltinParamValues().SetVectorParam(kShaderVecLightColor0, color);
//
// The lookups are read-only between initialisation and clean-up and may be
// queried from any thread; a value block belongs to its device's thread.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

enum BuiltinShaderVectorParam : int32_t
{
    kShaderVecLightColor0 = 0,
    kShaderVecLightPosition0 = 8,
    kShaderVecSpotDirection0 = 16,
    kShaderVecLightAtten0 = 24,
    kShaderVecProjectionParams = 38,
    kShaderVecStereoEyeIndex = 112,
    kShaderVecBuiltinCount = 117
};

enum BuiltinShaderMatrixParam : int32_t
{
    kShaderMatProj = 0,
    kShaderMatView = 1,
    kShaderMatInvView = 2,
    kShaderMatViewProj = 3,
    kShaderMatWorldToShadow = 6,
    kShaderMatBuiltinCount = 22
};

constexpr int kShaderTexEnvBuiltinCount = 23;
constexpr int kShaderInstanceMatrixCount = 6;

struct GfxTextureParam;

namespace Tintwork
{
// A texture binding (24 bytes, the head of a property sheet's texture record):
// the bound texture and its shape, the shape the property expects (1 accepts
// any), and the property name of the texture used when this one cannot be.
struct TexEnv
{
    TextureID m_TextureID;
    TextureDimension m_TexDim = kTexDimNone;      // of the bound texture
    TextureDimension m_ExpectedTexDim = kTexDimAny;
    int32_t m_VRUsage = 0;
    int32_t m_MultiSampled = 0;
    int32_t m_DefaultTextureName = -1; // a property-name id, usually a built-in texture; -1 none

    // The device binding of this record for a program's texture and sampler
    // units. A record whose multisampling differs from the sampler's binds the
    // default texture of its dimension instead, with a logged error.
    void PrepareData(int textureUnit, int samplerUnit, bool samplerMultisampled, GfxTextureParam* out) const;
};
static_assert(sizeof(TexEnv) == 24, "texture records are stored flat");
} // namespace Tintwork

class BuiltinShaderParamValues
{
public:
    BuiltinShaderParamValues();

    const Vector4f& GetVectorParam(BuiltinShaderVectorParam param) const { return m_VectorParams[param]; }
    const Matrix4x4f& GetMatrixParam(BuiltinShaderMatrixParam param) const { return m_MatrixParams[param]; }
    const Tintwork::TexEnv& GetTexEnvParam(int index) const { return m_TexEnvParams[index]; }
    Vector4f& GetWritableVectorParam(BuiltinShaderVectorParam param) { return m_VectorParams[param]; }
    Matrix4x4f& GetWritableMatrixParam(BuiltinShaderMatrixParam param) { return m_MatrixParams[param]; }
    Tintwork::TexEnv& GetWritableTexEnvParam(int index) { return m_TexEnvParams[index]; }
    void SetVectorParam(BuiltinShaderVectorParam param, const Vector4f& value) { m_VectorParams[param] = value; }
    void SetMatrixParam(BuiltinShaderMatrixParam param, const Matrix4x4f& value) { m_MatrixParams[param] = value; }
    const Vector4f* GetVectorParams() const { return m_VectorParams; }
    const Matrix4x4f* GetMatrixParams() const { return m_MatrixParams; }

    bool IsDirty() const { return m_IsDirty != 0; }
    void SetDirty(bool dirty) { m_IsDirty = dirty ? 1 : 0; }

private:
    uint8_t m_IsDirty;
    Vector4f m_VectorParams[kShaderVecBuiltinCount];
    Matrix4x4f m_MatrixParams[kShaderMatBuiltinCount];
    Tintwork::TexEnv m_TexEnvParams[kShaderTexEnvBuiltinCount];
};

void InitializeBuiltinShaderParamNames();
void CleanupBuiltinShaderParamNames();

// True when the name (or a synonym or an array name) is in the table; the index
// is written only then and only through a non-null pointer. Need initialisation.
bool IsVectorBuiltinParam(const char* name, int* index);
bool IsMatrixBuiltinParam(const char* name, int* index);
bool IsTexEnvBuiltinParam(const char* name, int* index);
bool IsShaderInstanceMatrixParam(const char* name, int* index);

// The table name of an index, "<noninit>" outside the table; need no initialisation.
const char* GetBuiltinVectorParamName(int index);
const char* GetBuiltinMatrixParamName(int index);
const char* GetBuiltinTexEnvParamName(int index);

// How many consecutive built-in values the index provides (1 unless it starts an array).
int GetBuiltinVectorParamArraySize(BuiltinShaderVectorParam param);
int GetBuiltinMatrixParamArraySize(BuiltinShaderMatrixParam param);
