#pragma once
// The graphics settings' built-in shader records the render loops read: a
// shader and a mode, where mode 0 turns the feature off. Until the graphics
// settings class loads its own, each record names the project's built-in
// shader of that kind and is looked up by name when first asked.
//
//   const BuiltinShaderSetting& depthNormals = GetBuiltinShaderSetting(kBuiltinShaderDepthNormals);
//   if (depthNormals.mode != 0) if (Shader* shader = GetBuiltinShader(kBuiltinShaderDepthNormals)) ...
//
// Main thread.
#include <cstdint>

class Material;
class Shader;

enum BuiltinShaderType : int
{
    kBuiltinShaderDeferred = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferred = 2,
    kBuiltinShaderScreenSpaceShadows = 3,
    kBuiltinShaderDepthNormals = 4,
    kBuiltinShaderMotionVectors = 5,
    kBuiltinShaderLightHalo = 6,
    kBuiltinShaderLensFlare = 7,
    kBuiltinShaderTypeCount = 8
};

struct BuiltinShaderSetting
{
    Shader* shader = nullptr; // null: the named built-in
    int mode = 1;
};

// Any type outside 0 to 7 gives the deferred record.
BuiltinShaderSetting& GetBuiltinShaderSetting(int type);
// The record's shader, else the project's built-in one of that kind found by name; null when neither.
Shader* GetBuiltinShader(int type);
const char* GetBuiltinShaderName(int type);
// Every record back to mode 1 without a shader of its own.
void ResetBuiltinShaderSettings();

// Keeps the caller's material (its instance id, in a slot of the caller's) in
// step with the record's shader: made on first use (hide flags 61), given the
// shader when the record changed. A shader with fewer passes than asked logs
// "This custom render path shader needs to have at least N passes." and leaves
// the slot as it was. Answers the slot's material, null when there is none.
Material* CreateBuiltinMaterialIfNeeded(int type, int32_t& materialID, int minPasses);
