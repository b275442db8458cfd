#pragma once
// What every camera image effect shares: PostEffectsBase probes the device,
// makes the runtime materials from the shader references and switches an
// effect off (with a log line) when the device or a shader cannot run it;
// PostEffectsHelper draws screen quads; Quads and Triangles cache grids of
// degenerate sprites, one per screen cell.
//
//   class MyEffect : public PostEffectsBase
//   {
//       bool CheckResources() override
//       {
//           CheckSupport(false);
//           material = CheckShaderAndCreateMaterial(shader, material);
//           return FinishCheck(material != nullptr);   // ReportAutoDisable when switched off
//       }
//       void OnRenderImage(RenderTexture* source, RenderTexture* destination)
//       {
//           if (!BeginFrame(source, destination)) return;   // copied unchanged
//           ...
//       }
//   };
//
// Managed code over the engine's script classes. Main thread, inside the
// camera's frame; the mesh caches are plain statics.
#include "Scripts/Engine/Camera/CameraClasses.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Material/MaterialClasses.h"
#include "Scripts/Engine/Mesh/MeshClasses.h"
#include "Scripts/Engine/Texture/TextureClasses.h"

#include <cstdint>
#include <string>

namespace OrreryEngine
{
// The hide flags of runtime materials, textures and meshes (not saved, not shown).
constexpr int32_t kEffectHideFlags = 52;
// The hide flags of helper camera objects.
constexpr int32_t kHelperObjectHideFlags = 61;

class PostEffectsBase : public MonoBehaviour
{
public:
    bool hdrSupported = true;
    bool dx11Supported = false;
    bool effectSupported = true;

    void Start();
    void OnEnable();

    bool CheckSupport() { return CheckSupportDepth(false); }
    bool CheckSupportDepth(bool needDepth);
    bool CheckSupportDepthHDR(bool needDepth, bool needHdr);
    bool Dx11Support() { return dx11Supported; }
    void NotSupported();
    void ReportAutoDisable();
    virtual bool CheckResources();
    Material* CreateMaterial(Shader* shader, Material* material);
    Material* CheckShaderAndCreateMaterial(Shader* shader, Material* material);
    bool CheckShader(Shader* shader);
    void DrawBorder(RenderTexture* destination, Material* material);

    // The tail of every resource check: the warning when the effect is off;
    // true when it is on and every material it needs was made.
    bool FinishCheck(bool materialsMade = true);
    // The head of every frame: false after copying the source when the resources are not there.
    bool BeginFrame(RenderTexture* source, RenderTexture* destination);
    // The camera of the effect's own object.
    Camera* OwnCamera();
};

class PostEffectsHelper : public MonoBehaviour
{
public:
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
    static void DrawLowLevelPlaneAlignedWithCamera(float distance, RenderTexture* source, RenderTexture* destination,
                                                   Material* material, Camera* camera);
    static void DrawBorder(RenderTexture* destination, Material* material);
    static void DrawLowLevelQuad(float x1, float x2, float y1, float y2, RenderTexture* source,
                                 RenderTexture* destination, Material* material);
};

// Meshes of degenerate quads (Quads) or triangles (Triangles), one per cell of
// a grid: every vertex of a cell sits at the cell's clip-space corner, the
// first texture coordinate names the corner, the second the cell.
class Quads : public corvid::Object
{
public:
    static constexpr int32_t kCellsPerMesh = 10833; // 43332 vertices: 16-bit indices
    static inline corvid::ArrayOf<Mesh*>* s_Meshes = nullptr;
    static inline int32_t s_CurrentCells = 0;

    static bool HasMeshes();
    static corvid::ArrayOf<Mesh*>* GetMeshes(int32_t totalWidth, int32_t totalHeight);
    static Mesh* GetMesh(int32_t triCount, int32_t triOffset, int32_t totalWidth, int32_t totalHeight);
    static void Cleanup();
};

class Triangles : public corvid::Object
{
public:
    static constexpr int32_t kCellsPerMesh = 21666; // 64998 vertices
    static inline corvid::ArrayOf<Mesh*>* s_Meshes = nullptr;
    static inline int32_t s_CurrentCells = 0;

    static bool HasMeshes();
    static corvid::ArrayOf<Mesh*>* GetMeshes(int32_t totalWidth, int32_t totalHeight);
    static Mesh* GetMesh(int32_t triCount, int32_t triOffset, int32_t totalWidth, int32_t totalHeight);
    static void Cleanup();
};

// Registers the base, the helper and the two caches into the game's assembly.
void RegisterPostEffectsBase(corvid::Image* image);

namespace effects_detail
{
// A managed allocation of the class with no constructor run; raises when out of memory.
corvid::Object* NewObject(const corvid::Class* klass);
template <class T> T* New()
{
    return static_cast<T*>(NewObject(corvid::ClassOf<T>::Get()));
}
// Alive: not null and its engine object not destroyed.
inline bool Alive(Object* object)
{
    return Object::IsNativeObjectAlive(object);
}
corvid::String* Text(const char* utf8);
std::string Utf8(const corvid::String* text); // "" for null
bool Equals(const corvid::String* text, const char* utf8);
// typeof of an engine class by name, null where the engine has none.
corvid::ReflectionType* EngineType(const char* name);
constexpr int32_t kFilterBilinear = 1;
// A temporary of the size and format without depth, filtered bilinearly.
RenderTexture* BilinearTemporary(int32_t width, int32_t height, int32_t format);
// The engine object's text form, for log lines.
std::string TextOf(Object* object);
void LogInfo(const std::string& text);
void LogWarning(const std::string& text);
} // namespace effects_detail
} // namespace OrreryEngine
