#pragma once
// The script-facing shader and material: properties by name or id, keywords,
// tags, passes for immediate drawing, and creation from a shader or a copy.
//
//   OrreryEngine::Material* m = Material::NewWithShader(shader);
//   int32_t tint = Shader::PropertyToID(corvid::NewString("_Color"));
//   m->SetColorId(tint, Color(1, 0, 0, 1));                      // id form: no name lookup
//   if (m->SetPass(0)) Graphics::DrawMeshNow(mesh, matrix);       // false, logged, for a bad pass
//
// Members reach the engine only through MaterialInternalCalls.def; a destroyed
// material raises NullReferenceException. Main thread.
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "Scripts/Engine/Math/Vectors.h"

#include <cstdint>

namespace OrreryEngine
{
class Texture;

class Shader : public Object
{
public:
    static int32_t PropertyToID(corvid::String* name);
    bool get_isSupported();
    static void EnableKeyword(corvid::String* keyword);
    static void DisableKeyword(corvid::String* keyword);
    void set_maximumLOD(int32_t value);
};

class Material : public Object
{
public:
    // new Material(shader) and new Material(source).
    void ConstructWithShader(Shader* shader);
    void ConstructWithMaterial(Material* source);
    static Material* NewWithShader(Shader* shader);
    static Material* NewWithMaterial(Material* source);

    Shader* get_shader();
    Texture* get_mainTexture();

    void SetFloat(corvid::String* name, float value) { SetFloatImpl(Shader::PropertyToID(name), value); }
    void SetFloatId(int32_t id, float value) { SetFloatImpl(id, value); }
    void SetInt(corvid::String* name, int32_t value) { SetIntImpl(Shader::PropertyToID(name), value); }
    void SetIntId(int32_t id, int32_t value) { SetIntImpl(id, value); }
    void SetColor(corvid::String* name, Color value) { SetColorImpl(Shader::PropertyToID(name), value); }
    void SetColorId(int32_t id, Color value) { SetColorImpl(id, value); }
    void SetVector(corvid::String* name, Vector4 value) { SetVectorImpl(Shader::PropertyToID(name), value); }
    void SetVectorId(int32_t id, Vector4 value) { SetVectorImpl(id, value); }
    void SetMatrix(corvid::String* name, Matrix4x4 value) { SetMatrixImpl(Shader::PropertyToID(name), value); }
    void SetMatrixId(int32_t id, Matrix4x4 value) { SetMatrixImpl(id, value); }
    void SetTexture(corvid::String* name, Texture* value) { SetTextureImpl(Shader::PropertyToID(name), value); }
    void SetTextureId(int32_t id, Texture* value) { SetTextureImpl(id, value); }
    float GetFloat(corvid::String* name) { return GetFloatImpl(Shader::PropertyToID(name)); }
    float GetFloatId(int32_t id) { return GetFloatImpl(id); }
    Vector4 GetVector(corvid::String* name) { return GetVectorImpl(Shader::PropertyToID(name)); }
    Vector4 GetVectorId(int32_t id) { return GetVectorImpl(id); }
    Texture* GetTexture(corvid::String* name) { return GetTextureImpl(Shader::PropertyToID(name)); }
    Texture* GetTextureId(int32_t id) { return GetTextureImpl(id); }
    bool HasProperty(corvid::String* name) { return HasPropertyId(Shader::PropertyToID(name)); }
    bool HasPropertyId(int32_t id);

    void SetFloatImpl(int32_t id, float value);
    void SetIntImpl(int32_t id, int32_t value);
    void SetColorImpl(int32_t id, Color value);
    void SetVectorImpl(int32_t id, Vector4 value);
    void SetMatrixImpl(int32_t id, Matrix4x4 value);
    void SetTextureImpl(int32_t id, Texture* value);
    float GetFloatImpl(int32_t id);
    Vector4 GetVectorImpl(int32_t id);
    Texture* GetTextureImpl(int32_t id);

    corvid::String* GetTag(corvid::String* tag, bool searchFallbacks, corvid::String* defaultValue);
    corvid::String* GetTagDefault(corvid::String* tag, bool searchFallbacks);
    int32_t get_passCount();
    bool SetPass(int32_t pass);
    void EnableKeyword(corvid::String* keyword);
    void DisableKeyword(corvid::String* keyword);
};

// Registers the two classes into the engine's core assembly. False when one is refused.
bool RegisterEngineMaterialClasses(corvid::Image* image);
} // namespace OrreryEngine
