/*
 * Checks what the device and a shader can do, builds runtime materials, and draws or caches the
 * geometry that camera image effects share. A frame enters through BeginFrame, which calls the
 * virtual CheckResources; that check probes support, gets its materials and ends in FinishCheck.
 * The effectSupported flag links these steps: the support probe sets it, NotSupported clears it
 * and FinishCheck reads it, so the probe has to run before the shader checks. The drawing helpers
 * issue immediate-mode quads once per material pass. The two grid classes share one template
 * builder and keep their meshes in statics until Cleanup.
 */
#include "Scripts/Game/Effects/PostEffectsBase.h"

#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/Toolkit/Ptr.h"

#include <cmath>
#include <string>

namespace OrreryEngine
{
namespace effects_detail
{
corvid::Object* NewObject(const corvid::Class* klass)
{
    // The cast is there because the allocator takes a mutable class pointer, while callers hold a
    // const one.
    corvid::Object* object = corvid_object_new(const_cast<corvid::Class*>(klass));
    if (!object)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", "");
    return object;
}

corvid::String* Text(const char* utf8)
{
    return corvid::NewString(utf8);
}

std::string Utf8(const corvid::String* text)
{
    // The characters are copied into the result, so it does not depend on the converted buffer.
    // Copying from c_str() stops at the first zero character.
    return text ? std::string(corvid::ToUTF8(text).c_str()) : std::string();
}

// Compares the UTF-8 bytes, so case matters. A null string equals nothing, not even "".
bool Equals(const corvid::String* text, const char* utf8)
{
    return text && Utf8(text) == utf8;
}

corvid::ReflectionType* EngineType(const char* name)
{
    // The core module is searched first and the first assembly that has the class wins. An
    // assembly that fails to open counts as one without the class, so the search goes on to the
    // next name.
    for (const char* assembly : {"OrreryEngine.CoreModule.dll", "OrreryEngine.dll"})
    {
        CorvidAssembly* opened = corvid_domain_assembly_open(corvid_domain_get(), assembly);
        CorvidClass* klass =
            opened ? corvid_class_from_name(corvid_assembly_get_image(opened), "OrreryEngine", name) : nullptr;
        if (klass)
            return corvid_type_get_object(
                const_cast<corvid::Type*>(&reinterpret_cast<corvid::Class*>(klass)->byValType));
    }
    return nullptr;
}

// The caller owns the texture until it hands it back with RenderTexture::ReleaseTemporary.
RenderTexture* BilinearTemporary(int32_t width, int32_t height, int32_t format)
{
    RenderTexture* texture = RenderTexture::GetTemporaryWithFormat(width, height, 0, format);
    corvid::Ptr<RenderTexture>(texture)->set_filterMode(kFilterBilinear);
    return texture;
}

// Only a null pointer gives "null"; any other object is asked for its own text. This lets log
// lines be built for a missing shader.
std::string TextOf(Object* object)
{
    if (!object)
        return "null";
    return Utf8(object->ToString());
}

void LogInfo(const std::string& text)
{
    Debug::Log(Text(text.c_str()));
}

void LogWarning(const std::string& text)
{
    Debug::LogWarning(Text(text.c_str()));
}
} // namespace effects_detail

using effects_detail::Alive;
using effects_detail::TextOf;

namespace
{
constexpr int32_t kDepthFormat = 1;
constexpr int32_t kHalfFloatFormat = 2;
// The z of the quads that are drawn under GL::LoadOrtho, in DrawBorder and also in
// DrawLowLevelQuad.
constexpr float kBorderDepth = 0.1f;

// One quad of GL::QUADS: lower-left, lower-right, upper-right, upper-left.
void EmitQuad(float x1, float x2, float y1, float y2, float z)
{
    // Each texture coordinate is given before the vertex it belongs to. v runs against y: the y1
    // edge gets v = 1 and the y2 edge v = 0, so swapping y1 and y2 at a call mirrors the picture
    // vertically.
    GL::TexCoord2(0.0f, 1.0f);
    GL::Vertex3(x1, y1, z);
    GL::TexCoord2(1.0f, 1.0f);
    GL::Vertex3(x2, y1, z);
    GL::TexCoord2(1.0f, 0.0f);
    GL::Vertex3(x2, y2, z);
    GL::TexCoord2(0.0f, 0.0f);
    GL::Vertex3(x1, y2, z);
}

void SetMainTexture(Material* material, Texture* texture)
{
    material->SetTexture(effects_detail::Text("_MainTex"), texture);
}
} // namespace

Camera* PostEffectsBase::OwnCamera()
{
    return GetComponentOfType<Camera>();
}

// The call is virtual, so a derived effect runs its own check here, ahead of the one made per
// frame. The result can be dropped because the check itself records the outcome in effectSupported
// and the enabled state.
void PostEffectsBase::Start()
{
    CheckResources();
}

// Drops an earlier negative verdict, so an effect that is switched on again gets a new try; the
// next CheckResources decides afresh.
void PostEffectsBase::OnEnable()
{
    effectSupported = true;
}

// Probes the device anew at each call and starts from a supported state. Call it before
// CheckShaderAndCreateMaterial: run afterwards, it would overwrite the false which an unsupported
// shader left in effectSupported. It resets only the flag and does not enable a component that was
// switched off.
bool PostEffectsBase::CheckSupportDepth(bool needDepth)
{
    effectSupported = true;
    // These two results are only recorded. Lack of either does not fail this check;
    // CheckSupportDepthHDR and Dx11Support use them.
    hdrSupported = SystemInfo::SupportsRenderTextureFormat(kHalfFloatFormat);
    dx11Supported = SystemInfo::get_graphicsShaderLevel() >= 50 && SystemInfo::get_supportsComputeShaders();
    if (!SystemInfo::get_supportsImageEffects() || !SystemInfo::get_supportsRenderTextures())
    {
        NotSupported();
        return false;
    }
    if (!needDepth)
        return true;
    if (!SystemInfo::SupportsRenderTextureFormat(kDepthFormat))
    {
        NotSupported();
        return false;
    }
    corvid::Ptr<Camera> camera = OwnCamera();
    // The bit is OR-ed in so that whatever other effects asked of the same camera survives: a mode
    // of 2 becomes 3, and a mode of 1 stays 1.
    camera->set_depthTextureMode(DepthTextureMode(int32_t(camera->get_depthTextureMode()) | 1));
    return true;
}

bool PostEffectsBase::CheckSupportDepthHDR(bool needDepth, bool needHdr)
{
    // This has to come first, because it also refreshes the hdrSupported value tested below.
    if (!CheckSupportDepth(needDepth))
        return false;
    if (needHdr && !hdrSupported)
    {
        NotSupported();
        return false;
    }
    return true;
}

// Disabling the component and clearing the flag do different jobs: the first acts on the
// component's enabled state, the second makes the check now running fail in FinishCheck, so the
// current frame is copied.
void PostEffectsBase::NotSupported()
{
    set_enabled(false);
    effectSupported = false;
}

void PostEffectsBase::ReportAutoDisable()
{
    effects_detail::LogWarning("The image effect " + TextOf(this) +
                               " has been disabled as it's not supported on the current platform.");
}

// Fallback for an effect without its own check. It probes nothing, logs the warning at every call
// and returns the flag as it stands.
bool PostEffectsBase::CheckResources()
{
    effects_detail::LogWarning("CheckResources () for " + TextOf(this) + " should be overwritten.");
    return effectSupported;
}

// The caller passes its current material and stores the result back in the same field. Unlike
// CheckShaderAndCreateMaterial, a failure here returns null but leaves the component enabled and
// effectSupported unchanged, which suits a material the effect can do without.
Material* PostEffectsBase::CreateMaterial(Shader* shader, Material* material)
{
    if (!Alive(shader))
    {
        effects_detail::LogInfo("Missing shader in " + TextOf(this));
        return nullptr;
    }
    const bool supported = shader->get_isSupported();
    // The shader is compared too, so assigning another shader to the effect yields a new material
    // instead of the one made for the old shader.
    if (Alive(material) && Object::CompareBaseObjects(material->get_shader(), shader) && supported)
        return material;
    if (!supported)
        return nullptr;
    Material* made = Material::NewWithShader(shader);
    made->set_hideFlags(kEffectHideFlags);
    return Alive(made) ? made : nullptr;
}

// For a material the effect cannot work without: every failure switches the component off. Because
// a fitting material is handed back as it is, calling this each frame does not create a new one
// each time.
Material* PostEffectsBase::CheckShaderAndCreateMaterial(Shader* shader, Material* material)
{
    if (!Alive(shader))
    {
        effects_detail::LogInfo("Missing shader in " + TextOf(this));
        // effectSupported is left alone, so FinishCheck adds no platform warning to the message
        // above; the null material is what makes it fail.
        set_enabled(false);
        return nullptr;
    }
    const bool supported = shader->get_isSupported();
    if (supported && Alive(material) && Object::CompareBaseObjects(material->get_shader(), shader))
        return material;
    if (!supported)
    {
        // An unsupported shader does clear effectSupported, so FinishCheck logs its warning as
        // well.
        NotSupported();
        effects_detail::LogInfo("The shader " + TextOf(shader) + " on effect " + TextOf(this) +
                                " is not supported on this platform!");
        return nullptr;
    }
    Material* made = Material::NewWithShader(shader);
    made->set_hideFlags(kEffectHideFlags);
    return Alive(made) ? made : nullptr;
}

bool PostEffectsBase::CheckShader(Shader* shader)
{
    effects_detail::LogInfo("The shader " + TextOf(shader) + " on effect " + TextOf(this) +
                            " is not part of the effect's build.");
    if (!corvid::Ptr<Shader>(shader)->get_isSupported())
        NotSupported();
    return false;
}

void PostEffectsBase::DrawBorder(RenderTexture* destination, Material* material)
{
    PostEffectsHelper::DrawBorder(destination, material);
}

bool PostEffectsBase::FinishCheck(bool materialsMade)
{
    if (!effectSupported)
        ReportAutoDisable();
    // A missing shader leaves the effect marked supported but without its
    // material: that frame copies the source instead of drawing with null.
    return effectSupported && materialsMade;
}

// CheckResources runs for each frame, so a changed shader or setting takes effect on the next one.
// The copy matters because the destination would otherwise receive nothing from this effect.
bool PostEffectsBase::BeginFrame(RenderTexture* source, RenderTexture* destination)
{
    if (CheckResources())
        return true;
    Graphics::Blit(source, destination);
    return false;
}

void PostEffectsHelper::OnRenderImage(RenderTexture*, RenderTexture*)
{
    effects_detail::LogInfo("OnRenderImage in PostEffectsHelper called; it draws nothing itself.");
}

// Draws a frame one texel thick along the four edges of the target. No texture is set here, so the
// material must already carry what its passes read. The destination is still the active render
// texture on return.
void PostEffectsHelper::DrawBorder(RenderTexture* destination, Material* material)
{
    corvid::Ptr<Material> checkedMaterial = material;
    corvid::Ptr<RenderTexture> target = destination;
    RenderTexture::set_active(destination);
    GL::PushMatrix();
    GL::LoadOrtho();
    // Under LoadOrtho the target spans 0 to 1 on both axes, so one texel is the reciprocal of the
    // size. For a width of 1000 the left strip covers x from 0 to 0.001 and the right one from
    // 0.999 to 1.
    const float texelX = 1.0f / float(target->get_width());
    const float texelY = 1.0f / float(target->get_height());
    for (int32_t pass = 0; pass < checkedMaterial->get_passCount(); ++pass)
    {
        // The pass is bound before GL::Begin, so the four quads that follow are drawn with it. A
        // material with several passes draws the whole border once for each.
        checkedMaterial->SetPass(pass);
        GL::Begin(GL::QUADS);
        EmitQuad(0.0f, texelX, 0.0f, 1.0f, kBorderDepth);
        EmitQuad(1.0f - texelX, 1.0f, 0.0f, 1.0f, kBorderDepth);
        EmitQuad(0.0f, 1.0f, 0.0f, texelY, kBorderDepth);
        EmitQuad(0.0f, 1.0f, 1.0f - texelY, 1.0f, kBorderDepth);
        GL::End();
    }
    GL::PopMatrix();
}

// Draws the source into a rectangle of the destination given in 0 to 1 coordinates; 0, 1, 0, 1
// covers all of it. The source replaces the material's _MainTex and remains set there afterwards,
// and the destination stays active.
void PostEffectsHelper::DrawLowLevelQuad(float x1, float x2, float y1, float y2, RenderTexture* source,
                                         RenderTexture* destination, Material* material)
{
    corvid::Ptr<Material> checkedMaterial = material;
    RenderTexture::set_active(destination);
    SetMainTexture(checkedMaterial.Get(), source);
    GL::PushMatrix();
    GL::LoadOrtho();
    for (int32_t pass = 0; pass < checkedMaterial->get_passCount(); ++pass)
    {
        checkedMaterial->SetPass(pass);
        GL::Begin(GL::QUADS);
        EmitQuad(x1, x2, y1, y2, kBorderDepth);
        GL::End();
    }
    GL::PopMatrix();
}

// Draws the source on a plane that exactly fills the camera's view at the given distance. It
// differs from DrawLowLevelQuad in using the camera's own projection, so the quad lies at a real
// depth in view space.
void PostEffectsHelper::DrawLowLevelPlaneAlignedWithCamera(float distance, RenderTexture* source,
                                                           RenderTexture* destination, Material* material,
                                                           Camera* camera)
{
    corvid::Ptr<Material> checkedMaterial = material;
    corvid::Ptr<Camera> checkedCamera = camera;
    RenderTexture::set_active(destination);
    SetMainTexture(checkedMaterial.Get(), source);
    GL::PushMatrix();
    // With an identity model-view matrix the vertices below are taken directly in view space.
    GL::LoadIdentity();
    GL::LoadProjectionMatrix(checkedCamera->get_projectionMatrix());
    // Half the field of view, turned from degrees into radians.
    const float halfAngle = checkedCamera->get_fieldOfView() * 0.5f * 0.017453292f;
    const float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    const float aspect = checkedCamera->get_aspect();
    // Dividing by the cotangent multiplies by the tangent of the half angle. With a field of view
    // of 90, an aspect of 2 and a distance of 10 the cotangent is 1, so x runs from -20 to 20 and
    // y from -10 to 10.
    const float x1 = aspect / -cotangent * distance;
    const float x2 = aspect / cotangent * distance;
    const float y1 = 1.0f / -cotangent * distance;
    const float y2 = 1.0f / cotangent * distance;
    for (int32_t pass = 0; pass < checkedMaterial->get_passCount(); ++pass)
    {
        checkedMaterial->SetPass(pass);
        GL::Begin(GL::QUADS);
        // The camera looks along negative z in view space, hence the minus sign.
        EmitQuad(x1, x2, y1, y2, -distance);
        GL::End();
    }
    GL::PopMatrix();
}

namespace
{
// A null array fails, an empty one passes. An empty grid therefore counts as built, while a single
// destroyed mesh makes the whole set count as missing.
bool AllAlive(corvid::ArrayOf<Mesh*>* meshes)
{
    if (!meshes)
        return false;
    for (uintptr_t i = 0; i < meshes->Length(); ++i)
        if (!Alive(meshes->Data()[i]))
            return false;
    return true;
}

// Takes the cache by reference so that it can clear it. Slots are nulled too, because a caller may
// still hold the array that GetMeshes returned. The cell count stays as it was, but HasMeshes is
// false from here on, which forces the next GetMeshes to rebuild.
void DestroyAll(corvid::ArrayOf<Mesh*>*& meshes)
{
    if (!meshes)
        return;
    for (uintptr_t i = 0; i < meshes->Length(); ++i)
    {
        if (meshes->Data()[i])
            Object::DestroyImmediate(meshes->Data()[i], false);
        meshes->Data()[i] = nullptr;
    }
    meshes = nullptr;
}

// One mesh of `cells` cells from grid index `first` on; corners per cell 4 (quads) or 3.
Mesh* BuildCellMesh(int32_t cells, int32_t first, int32_t gridWidth, int32_t gridHeight, int32_t corners)
{
    Mesh* mesh = Mesh::New();
    mesh->set_hideFlags(kEffectHideFlags);
    // A full Quads mesh has 43332 vertices and 64998 indices; a full Triangles mesh has 64998 of
    // both.
    const uintptr_t vertexCount = uintptr_t(cells) * uintptr_t(corners);
    const uintptr_t indexCount = uintptr_t(cells) * (corners == 4 ? 6u : 3u);
    corvid::ArrayOf<Vector3>* vertices = corvid::NewArray<Vector3>(vertexCount);
    corvid::ArrayOf<Vector2>* uvs = corvid::NewArray<Vector2>(vertexCount);
    corvid::ArrayOf<Vector2>* uvs2 = corvid::NewArray<Vector2>(vertexCount);
    corvid::ArrayOf<int32_t>* indices = corvid::NewArray<int32_t>(indexCount);
    static const Vector2 kCorner[4] = {Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(1, 1)};
    for (int32_t k = 0; k < cells; ++k)
    {
        const int32_t index = first + k;
        // Cells are numbered row by row. In a grid 4 wide and 2 high, index 5 is row 1, column 1,
        // which gives x = 0.25, y = 0.5 and the position (-0.5, 0, 1).
        const int32_t row = index / gridWidth;
        const int32_t column = index - row * gridWidth;
        const float x = std::floor(float(column)) / float(gridWidth);
        const float y = std::floor(float(row)) / float(gridHeight);
        const Vector3 position(x * 2.0f - 1.0f, y * 2.0f - 1.0f, 1.0f);
        for (int32_t corner = 0; corner < corners; ++corner)
        {
            const uintptr_t vertex = uintptr_t(k) * uintptr_t(corners) + uintptr_t(corner);
            // All corners of a cell share this position, so the shape has no area until a shader
            // moves the corners apart, using uv to tell them from each other and uv2 to find the
            // cell.
            vertices->Data()[vertex] = position;
            uvs->Data()[vertex] = kCorner[corner];
            uvs2->Data()[vertex] = Vector2(x, y);
        }
        // Indices count from the start of this mesh, not of the grid. Using the grid index here
        // would point past the vertices of every mesh but the first.
        const int32_t base = k * corners;
        int32_t* out = indices->Data() + (corners == 4 ? 6 * k : 3 * k);
        out[0] = base;
        out[1] = base + 1;
        out[2] = base + 2;
        if (corners == 4)
        {
            // The second triangle shares the edge between corners 1 and 2 with the first, and
            // together they cover the quad.
            out[3] = base + 1;
            out[4] = base + 2;
            out[5] = base + 3;
        }
    }
    // Vertices go in before the triangles, so the indices refer to vertices the mesh already has.
    mesh->set_vertices(vertices);
    mesh->set_triangles(indices);
    mesh->set_uv(uvs);
    mesh->set_uv2(uvs2);
    return mesh;
}

template <class Cache> corvid::ArrayOf<Mesh*>* BuildMeshes(int32_t gridWidth, int32_t gridHeight)
{
    // Multiplied as unsigned, since signed overflow would be undefined. A zero width or height
    // gives no cells, so the loop below does not run and no cell position is divided by zero.
    const int32_t total = int32_t(uint32_t(gridWidth) * uint32_t(gridHeight));
    if (Cache::HasMeshes() && Cache::s_CurrentCells == total)
        return Cache::s_Meshes;
    Cache::s_CurrentCells = total;
    // Rounded up to make room for a partly filled last mesh. A 1920 by 1080 grid has 2073600
    // cells: Quads needs 192 meshes, 191 full ones and a last one of 4497 cells.
    const int32_t meshCount = Mathf::CeilToInt(float(total) / float(Cache::kCellsPerMesh));
    corvid::CheckedArray<Mesh*> meshes = corvid::CheckedArray<Mesh*>::New(uintptr_t(meshCount > 0 ? meshCount : 0));
    for (int32_t i = 0; i * Cache::kCellsPerMesh < total; ++i)
    {
        // The clamp yields a full mesh until fewer cells than that remain, then the remainder.
        const int32_t cells = Mathf::ClampInt(total - i * Cache::kCellsPerMesh, 0, Cache::kCellsPerMesh);
        meshes[i] = Cache::GetMesh(cells, i * Cache::kCellsPerMesh, gridWidth, gridHeight);
    }
    Cache::s_Meshes = meshes.Get();
    return meshes.Get();
}
} // namespace

bool Quads::HasMeshes()
{
    return AllAlive(s_Meshes);
}
corvid::ArrayOf<Mesh*>* Quads::GetMeshes(int32_t totalWidth, int32_t totalHeight)
{
    return BuildMeshes<Quads>(totalWidth, totalHeight);
}
// Despite the parameter names, both numbers count cells: how many to build and the grid index of
// the first. Keep the count within kCellsPerMesh, as GetMeshes does.
Mesh* Quads::GetMesh(int32_t triCount, int32_t triOffset, int32_t totalWidth, int32_t totalHeight)
{
    return BuildCellMesh(triCount, triOffset, totalWidth, totalHeight, 4);
}
void Quads::Cleanup()
{
    DestroyAll(s_Meshes);
}

bool Triangles::HasMeshes()
{
    return AllAlive(s_Meshes);
}
corvid::ArrayOf<Mesh*>* Triangles::GetMeshes(int32_t totalWidth, int32_t totalHeight)
{
    return BuildMeshes<Triangles>(totalWidth, totalHeight);
}
// Same contract as Quads::GetMesh, with three vertices to a cell, which is why twice as many cells
// fit into a mesh.
Mesh* Triangles::GetMesh(int32_t triCount, int32_t triOffset, int32_t totalWidth, int32_t totalHeight)
{
    return BuildCellMesh(triCount, triOffset, totalWidth, totalHeight, 3);
}
void Triangles::Cleanup()
{
    DestroyAll(s_Meshes);
}

void RegisterPostEffectsBase(corvid::Image* image)
{
    using corvid::ClassOf;
    // The three support checks share the managed name CheckSupport and are told apart by their
    // parameters. CheckResources is marked virtual to match the C++ override that BeginFrame
    // relies on. FinishCheck, BeginFrame and OwnCamera are not registered, so they are there for
    // C++ callers only.
    CORVID_CLASS(image, PostEffectsBase, "", "PostEffectsBase")
        .Parent<MonoBehaviour>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Field("hdrSupported", &PostEffectsBase::hdrSupported, corvid::kFieldPrivate)
        .Field("dx11Supported", &PostEffectsBase::dx11Supported, corvid::kFieldPrivate)
        .Field("effectSupported", &PostEffectsBase::effectSupported, corvid::kFieldPrivate)
        .Method<&PostEffectsBase::Start>("Start")
        .Method<&PostEffectsBase::OnEnable>("OnEnable")
        .Method<&PostEffectsBase::CheckSupport>("CheckSupport")
        .Method<&PostEffectsBase::CheckSupportDepth>("CheckSupport")
        .Method<&PostEffectsBase::CheckSupportDepthHDR>("CheckSupport")
        .Method<&PostEffectsBase::Dx11Support>("Dx11Support")
        .Method<&PostEffectsBase::NotSupported>("NotSupported")
        .Method<&PostEffectsBase::ReportAutoDisable>("ReportAutoDisable")
        .Method<&PostEffectsBase::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&PostEffectsBase::CreateMaterial>("CreateMaterial")
        .Method<&PostEffectsBase::CheckShaderAndCreateMaterial>("CheckShaderAndCreateMaterial")
        .Method<&PostEffectsBase::CheckShader>("CheckShader")
        .Method<&PostEffectsBase::DrawBorder>("DrawBorder")
        .Register();
    CORVID_CLASS(image, PostEffectsHelper, "", "PostEffectsHelper")
        .Parent<MonoBehaviour>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Method<&PostEffectsHelper::OnRenderImage>("OnRenderImage")
        .Method<&PostEffectsHelper::DrawLowLevelPlaneAlignedWithCamera>("DrawLowLevelPlaneAlignedWithCamera")
        .Method<&PostEffectsHelper::DrawBorder>("DrawBorder")
        .Method<&PostEffectsHelper::DrawLowLevelQuad>("DrawLowLevelQuad")
        .Register();
    // The managed field names differ from the C++ ones: s_CurrentCells is currentQuads here and
    // currentTris in Triangles.
    CORVID_CLASS(image, Quads, "", "Quads")
        .StaticField("meshes", &Quads::s_Meshes, corvid::kFieldPrivate)
        .StaticField("currentQuads", &Quads::s_CurrentCells, corvid::kFieldPrivate)
        .Method<&Quads::HasMeshes>("HasMeshes")
        .Method<&Quads::GetMeshes>("GetMeshes")
        .Method<&Quads::GetMesh>("GetMesh")
        .Method<&Quads::Cleanup>("Cleanup")
        .Register();
    CORVID_CLASS(image, Triangles, "", "Triangles")
        .StaticField("meshes", &Triangles::s_Meshes, corvid::kFieldPrivate)
        .StaticField("currentTris", &Triangles::s_CurrentCells, corvid::kFieldPrivate)
        .Method<&Triangles::HasMeshes>("HasMeshes")
        .Method<&Triangles::GetMeshes>("GetMeshes")
        .Method<&Triangles::GetMesh>("GetMesh")
        .Method<&Triangles::Cleanup>("Cleanup")
        .Register();
}
} // namespace OrreryEngine
