/*
 * Fogs the camera's image in one full-screen draw. OnRenderImage checks the resources, derives the
 * corner vectors from the camera's transform and lens, loads them into the material with the
 * height, distance and scene fog settings, and picks a shader pass; CustomGraphicsBlit then draws
 * the quad. The two must agree on the corner order: matrix rows 0 to 3 hold top left, top right,
 * bottom right and bottom left, and the z of each vertex names its row.
 */
#include "Scripts/Game/Effects/GlobalFog.h"

#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "Scripts/Engine/Renderer/RendererClasses.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Ptr.h"

#include <cmath>

namespace OrreryEngine
{
using effect_names::Text;

namespace
{
Vector4 Row(Vector3 v)
{
    return Vector4(v.x, v.y, v.z, 0.0f);
}
} // namespace

// Called at the start of each OnRenderImage. Passing true asks for depth, which the fog is
// computed from, and the check succeeds only with a material.
bool GlobalFog::CheckResources()
{
    CheckSupportDepth(true);
    fogMaterial = CheckShaderAndCreateMaterial(fogShader, fogMaterial);
    return FinishCheck(fogMaterial != nullptr);
}

void GlobalFog::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    // With both kinds of fog off the frame is copied as it is. Past this point at least one is on,
    // which the choice of pass below relies on.
    if (!CheckResources() || (!distanceFog && !heightFog))
    {
        Graphics::Blit(source, destination);
        return;
    }
    corvid::Ptr<Camera> camera = OwnCamera();
    corvid::Ptr<Transform> transform = camera->get_transform();
    const float nearPlane = camera->get_nearClipPlane();
    const float farPlane = camera->get_farClipPlane();
    // Tangent of half the vertical field of view, converted from degrees to radians. A 60 degree
    // view gives 0.577, so with a near plane at 0.3 toTop is about 0.173 long.
    const float t = std::tan(camera->get_fieldOfView() * 0.5f * 0.017453292f);
    const Vector3 forward = transform->get_forward();
    const Vector3 toRight = transform->get_right() * (nearPlane * t * camera->get_aspect());
    const Vector3 toTop = transform->get_up() * (nearPlane * t);
    const Vector3 ahead = forward * nearPlane;
    Vector3 topLeft = ahead - toRight + toTop;
    // The four corners lie equally far from the camera, so the length of one serves all; it must
    // be taken before topLeft is overwritten. Normalizing and scaling amounts to multiplying by
    // far / near, which puts each corner on the far plane itself, not at distance farPlane.
    const float scale = Vector3::Magnitude(topLeft) * farPlane / nearPlane;
    topLeft = Vector3::Normalize(topLeft) * scale;
    const Vector3 topRight = Vector3::Normalize(ahead + toRight + toTop) * scale;
    const Vector3 bottomRight = Vector3::Normalize(ahead + toRight - toTop) * scale;
    const Vector3 bottomLeft = Vector3::Normalize(ahead - toRight - toTop) * scale;
    Matrix4x4 corners = Matrix4x4::get_identity();
    corners.SetRow(0, Row(topLeft));
    corners.SetRow(1, Row(topRight));
    corners.SetRow(2, Row(bottomRight));
    corners.SetRow(3, Row(bottomLeft));

    const Vector3 position = transform->get_position();
    // Height of the camera above the fog top. With height 5, a camera at y 3 gives fDotC -2 and
    // paramK 1 (inside the fog); at y 8 they are 3 and 0.
    const float fDotC = position.y - height;
    const float paramK = fDotC <= 0.0f ? 1.0f : 0.0f;
    const float excludeDepth = excludeFarPixels ? 1.0f : 2.0f;
    corvid::Ptr<Material> material = fogMaterial;
    material->SetMatrix(Text(effect_names::kNameFogCorners), corners);
    material->SetVector(Text(effect_names::kNameFogCameraPosition), Row(position));
    material->SetVector(Text(effect_names::kNameFogHeight), Vector4(height, fDotC, paramK, heightDensity * 0.5f));
    material->SetVector(Text(effect_names::kNameFogDistance),
                        Vector4(-Mathf::Max(startDistance, 0.0f), excludeDepth, 0.0f, 0.0f));

    const int32_t mode = RenderSettings::get_fogMode();
    const float density = RenderSettings::get_fogDensity();
    const float start = RenderSettings::get_fogStartDistance();
    const float end = RenderSettings::get_fogEndDistance();
    const bool linear = mode == 1;
    const float diff = linear ? end - start : 0.0f;
    // A start and end that nearly coincide give 0 here instead of a division by zero. For linear
    // fog from 20 to 120, inv is 0.01 and the last two components below are -0.01 and 1.2, so
    // distance * -0.01 + 1.2 falls from 1 at 20 to 0 at 120.
    const float inv = std::fabs(diff) > 0.0001f ? 1.0f / diff : 0.0f;
    material->SetVector(
        Text(effect_names::kNameFogSceneParams),
        Vector4(density * 1.2011224f, density * 1.442695f, linear ? -inv : 0.0f, linear ? end * inv : 0.0f));
    material->SetVector(Text(effect_names::kNameFogMode),
                        Vector4(float(mode), useRadialDistance ? 1.0f : 0.0f, 0.0f, 0.0f));
    const int32_t pass = distanceFog && heightFog ? 0 : (distanceFog ? 1 : 2);
    CustomGraphicsBlit(source, destination, fogMaterial, pass);
}

// Draws the quad by hand because the vertices must carry a corner index, set in z. The main
// texture is bound before SetPass, and the matrix push and pop leave the caller's matrices as they
// were.
void GlobalFog::CustomGraphicsBlit(RenderTexture* source, RenderTexture* destination, Material* material, int32_t pass)
{
    RenderTexture::set_active(destination);
    corvid::Ptr<Material> checked = material;
    checked->SetTexture(Text(effect_names::kNameFogMainTexture), source);
    GL::PushMatrix();
    GL::LoadOrtho();
    checked->SetPass(pass);
    GL::Begin(GL::QUADS);
    // Each texture coordinate belongs to the vertex that follows it. Bottom left carries 3, the
    // row of bottomLeft, and the quad runs on through 2 and 1 to top left with 0.
    GL::MultiTexCoord2(0, 0.0f, 0.0f);
    GL::Vertex3(0.0f, 0.0f, 3.0f);
    GL::MultiTexCoord2(0, 1.0f, 0.0f);
    GL::Vertex3(1.0f, 0.0f, 2.0f);
    GL::MultiTexCoord2(0, 1.0f, 1.0f);
    GL::Vertex3(1.0f, 1.0f, 1.0f);
    GL::MultiTexCoord2(0, 0.0f, 1.0f);
    GL::Vertex3(0.0f, 1.0f, 0.0f);
    GL::End();
    GL::PopMatrix();
}

void RegisterGlobalFog(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    using F = GlobalFog;
    // fogMaterial is public in C++ but registered as private, since CheckResources creates it.
    CORVID_CLASS(image, GlobalFog, "", "GlobalFog")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr, "Image Effects/Rendering/Global Fog")
        .Field("distanceFog", &F::distanceFog)
        .Field("excludeFarPixels", &F::excludeFarPixels)
        .Field("useRadialDistance", &F::useRadialDistance)
        .Field("heightFog", &F::heightFog)
        .Field("height", &F::height)
        .Field("heightDensity", &F::heightDensity)
        .Field("startDistance", &F::startDistance)
        .Field("fogShader", &F::fogShader)
        .Field("fogMaterial", &F::fogMaterial, kFieldPrivate)
        .Method<&F::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&F::OnRenderImage>("OnRenderImage")
        .MethodAttribute(ClassOf<ImageEffectOpaque>::Get())
        .Method<&F::CustomGraphicsBlit>("CustomGraphicsBlit")
        .Register();
}
} // namespace OrreryEngine
