#include "Runtime/Camera/ForwardLoopLights.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace forward_loop_lights_detail
{
const ForwardLightingSource s_None;
const ForwardLightingSource* s_Source = &s_None;

struct Keywords
{
    int spot = keywords::Create("SPOT");
    int directional = keywords::Create("DIRECTIONAL");
    int directionalCookie = keywords::Create("DIRECTIONAL_COOKIE");
    int point = keywords::Create("POINT");
    int pointCookie = keywords::Create("POINT_COOKIE");
    int vertexLights = keywords::Create("VERTEXLIGHT_ON");
};
const Keywords& GetKeywords()
{
    static const Keywords s_Keywords;
    return s_Keywords;
}

struct Indices
{
    int lightPos = BuiltinVectorIndex("_WorldSpaceLightPos0");
    int lightColor = BuiltinVectorIndex("_LightColor0");
    int posX = BuiltinVectorIndex("orrery_4LightPosX0");
    int posY = BuiltinVectorIndex("orrery_4LightPosY0");
    int posZ = BuiltinVectorIndex("orrery_4LightPosZ0");
    int atten4 = BuiltinVectorIndex("orrery_4LightAtten0");
    int colors = BuiltinVectorIndex("orrery_LightColor0");
    int positions = BuiltinVectorIndex("orrery_LightPosition0");
    int spotDirections = BuiltinVectorIndex("orrery_SpotDirection0");
    int attens = BuiltinVectorIndex("orrery_LightAtten0");
    int vertexParams = BuiltinVectorIndex("orrery_VertexLightParams");
    int worldToLight = BuiltinMatrixIndex("orrery_WorldToLight");
};
const Indices& GetIndices()
{
    static const Indices s_Indices;
    return s_Indices;
}

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(a, b, out);
    return out;
}

float RenderModeBias(int mode)
{
    return mode == kLightRenderImportant ? 1000.0f : mode == kLightRenderNotImportant ? -1000.0f : 0.0f;
}

float Luminance(const ColorRGBAf& c)
{
    return c.r * 0.3f + c.g * 0.59f + c.b * 0.11f;
}

void SetLightKeyword(Tintwork::ShaderPassContext& context, const ForwardLoopLight& light)
{
    const Keywords& k = GetKeywords();
    for (int bit : {k.spot, k.directional, k.directionalCookie, k.point, k.pointCookie})
        context.keywords.reset(size_t(bit));
    if (light.type == kForwardLightSpot)
        context.keywords.set(size_t(k.spot));
    else if (light.type == kForwardLightDirectional)
        context.keywords.set(size_t(light.cookie != nullptr ? k.directionalCookie : k.directional));
    else if (light.type == kForwardLightPoint)
        context.keywords.set(size_t(light.cookie != nullptr ? k.pointCookie : k.point));
}

bool CalculateLightMatrix(const ForwardLoopLight& light, Matrix4x4f& out)
{
    if (light.type == kForwardLightPoint)
    {
        Matrix4x4f scale;
        scale.SetScale(Vector3f(1.0f / light.range, 1.0f / light.range, 1.0f / light.range));
        out = Multiply(scale, light.worldToLocal);
        return true;
    }
    if (light.type == kForwardLightSpot)
    {
        Matrix4x4f scale;
        scale.SetScale(Vector3f(1.0f / light.range, 1.0f / light.range, 1.0f / light.range));
        Matrix4x4f projection = Matrix4x4f::identity;
        const float cotan = 1.0f / std::tan(light.spotAngle * 0.5f * 3.14159265f / 180.0f);
        projection.Get(3, 0) = 0.0f;
        projection.Get(3, 1) = 0.0f;
        projection.Get(3, 2) = 2.0f / cotan;
        projection.Get(3, 3) = 0.0f;
        out = Multiply(projection, Multiply(scale, light.worldToLocal));
        return true;
    }
    if (light.type == kForwardLightDirectional && light.cookie != nullptr)
    {
        Matrix4x4f translate;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        Matrix4x4f scale;
        scale.SetScale(Vector3f(1.0f / light.cookieSize, 1.0f / light.cookieSize, 0.0f));
        out = Multiply(translate, Multiply(scale, light.worldToLocal));
        return true;
    }
    return false;
}

void SetupLightShaderProperties(const ForwardLoopLight& light, float multiplier, Tintwork::ShaderPassContext& context,
                                BuiltinShaderParamValues& values)
{
    SetBuiltinVector(values, GetIndices().lightColor,
                     Vector4f(light.color.r * multiplier, light.color.g * multiplier, light.color.b * multiplier,
                              light.color.a * multiplier));
    Texture* texture = light.cookie;
    if (texture == nullptr && light.type == kForwardLightSpot && s_Source->defaultSpotCookie != nullptr)
        texture = s_Source->defaultSpotCookie();
    if (texture == nullptr && light.type == kForwardLightPoint && s_Source->attenuationTexture != nullptr)
        texture = s_Source->attenuationTexture();
    if (texture == nullptr || context.globals == nullptr)
        return;
    static FastTexturePropertyName s_Names;
    if (s_Names.name.index < 0)
        s_Names.name.Init("_LightTexture0");
    const TextureRef reference = MakeTextureRef(texture);
    // The context's global sheet is the loop's own copy (or the shared one on the main thread).
    const_cast<ShaderPropertySheet*>(context.globals)->SetTextureFromTextureRef(s_Names, &reference);
}

void SetLightPosition(const ForwardLoopLight& light, BuiltinShaderParamValues& values)
{
    const Vector4f position = light.type == kForwardLightDirectional
                                  ? Vector4f(-light.forward.x, -light.forward.y, -light.forward.z, 0.0f)
                                  : Vector4f(light.position.x, light.position.y, light.position.z, 1.0f);
    SetBuiltinVector(values, GetIndices().lightPos, position);
    Matrix4x4f matrix;
    if (CalculateLightMatrix(light, matrix) && GetIndices().worldToLight >= 0)
    {
        values.SetMatrixParam(BuiltinShaderMatrixParam(GetIndices().worldToLight), matrix);
        values.SetDirty(true);
    }
}

void AddLightToSH(const ForwardLoopLight& light, const AABB& bounds, float weight, SphericalHarmonicsL2& sh)
{
    if (light.type == kForwardLightDirectional)
    {
        sh.AddDirectionalLight(-light.forward, light.color * weight);
        return;
    }
    Vector3f direction = light.position - bounds.GetCenter();
    const float length = SqrMagnitude(direction);
    direction = length > 1e-30f ? direction / std::sqrt(length) : Vector3f(0.0f, 0.0f, 0.0f);
    const float rangeSq = light.range * light.range;
    const float extentSq = SqrMagnitude(bounds.GetExtent());
    const float distSq = std::max(length, extentSq);
    float attenuation = 1.0f / (1.0f + 25.0f * distSq / rangeSq);
    if (extentSq > rangeSq)
        attenuation *= rangeSq / extentSq;
    sh.AddDirectionalLight(direction, light.color * (attenuation * weight));
}
} // namespace forward_loop_lights_detail

using namespace forward_loop_lights_detail;

void SetForwardLightingSource(const ForwardLightingSource* source)
{
    s_Source = source != nullptr ? source : &s_None;
}

const ForwardLightingSource& GetForwardLightingSource()
{
    return *s_Source;
}

Rectf CalculateLightScreenRect(const ForwardLoopLight& light, const Matrix4x4f& worldToClip, bool& offScreen)
{
    offScreen = false;
    if (light.type == kForwardLightDirectional)
        return Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (int corner = 0; corner < 8; corner++)
    {
        const Vector3f p(light.position.x + ((corner & 1) ? light.range : -light.range),
                         light.position.y + ((corner & 2) ? light.range : -light.range),
                         light.position.z + ((corner & 4) ? light.range : -light.range));
        float clip[4];
        for (int row = 0; row < 4; row++)
            clip[row] = worldToClip.Get(row, 0) * p.x + worldToClip.Get(row, 1) * p.y + worldToClip.Get(row, 2) * p.z +
                        worldToClip.Get(row, 3);
        // A corner behind the camera: the sphere may cover anything.
        if (clip[3] <= 1e-5f)
            return Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        const float x = clip[0] / clip[3] * 0.5f + 0.5f;
        const float y = clip[1] / clip[3] * 0.5f + 0.5f;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    minX = std::clamp(minX, 0.0f, 1.0f);
    maxX = std::clamp(maxX, 0.0f, 1.0f);
    minY = std::clamp(minY, 0.0f, 1.0f);
    maxY = std::clamp(maxY, 0.0f, 1.0f);
    offScreen = maxX <= minX || maxY <= minY;
    return Rectf(minX, minY, maxX - minX, maxY - minY);
}

void CollectForwardLights(const Camera& camera, dynamic_array<ForwardLoopLight>& out)
{
    out.clear();
    if (s_Source->collectLights == nullptr)
        return;
    s_Source->collectLights(camera, out);
    const Matrix4x4f& worldToClip = camera.GetWorldToClipMatrix();
    for (ForwardLoopLight& light : out)
        light.screenRect = CalculateLightScreenRect(light, worldToClip, light.offScreen);
}

float LightAttenuateApprox(float squaredDistance, float squaredRange)
{
    return 1.0f / (25.0f / squaredRange * squaredDistance + 1.0f);
}

float ForwardLightImportance(const ForwardLoopLight& light, const Vector3f& center)
{
    float importance = Luminance(light.color);
    if (light.type == kForwardLightDirectional)
    {
        if (light.castsShadows)
            importance *= 16.0f;
    }
    else
        importance *= LightAttenuateApprox(SqrMagnitude(center - light.position), light.range * light.range);
    return importance + RenderModeBias(light.renderMode);
}

bool ForwardLightSelection::operator==(const ForwardLightSelection& o) const
{
    if (mainLight != o.mainLight || numPixelLights != o.numPixelLights || numVertexLights != o.numVertexLights ||
        lastPixelLightFade != o.lastPixelLightFade || lastVertexLightFade != o.lastVertexLightFade ||
        probeCoefficientType != o.probeCoefficientType)
        return false;
    for (int i = 0; i < numPixelLights; i++)
        if (pixelLights[i] != o.pixelLights[i])
            return false;
    for (int i = 0; i < numVertexLights; i++)
        if (vertexLights[i] != o.vertexLights[i])
            return false;
    return std::memcmp(sh.sh, o.sh.sh, sizeof(sh.sh)) == 0;
}

void SelectForwardLights(const ForwardLoopLight* lights, size_t count, const RenderNode& node, int pixelLightLimit,
                         uint32_t flags, const SphericalHarmonicsL2& ambient, ForwardLightSelection& out)
{
    out = ForwardLightSelection();
    out.sh = ambient;
    const Vector3f center = node.worldAABB.GetCenter();
    // The object's lights by importance, on-screen and in its layer; a handful, sorted in place.
    struct Entry
    {
        const ForwardLoopLight* light;
        float importance;
    };
    Entry entries[64];
    int used = 0;
    for (size_t i = 0; i < count && used < 64; i++)
    {
        const ForwardLoopLight& light = lights[i];
        if (light.offScreen || (light.cullingMask & (1u << (node.layer & 31))) == 0)
            continue;
        if (light.type != kForwardLightDirectional &&
            SqrMagnitude(center - light.position) > (light.range + Magnitude(node.worldAABB.GetExtent())) *
                                                        (light.range + Magnitude(node.worldAABB.GetExtent())))
            continue;
        entries[used++] = Entry{&light, ForwardLightImportance(light, center)};
    }
    std::stable_sort(entries, entries + used,
                     [](const Entry& a, const Entry& b) { return a.importance > b.importance; });
    if ((flags & kForwardLightsNoPerObjectLights) != 0)
    {
        for (int i = 0; i < used; i++)
            if (entries[i].light->type == kForwardLightDirectional && entries[i].light->cookie == nullptr &&
                entries[i].light->renderMode != kLightRenderNotImportant)
            {
                out.mainLight = entries[i].light;
                break;
            }
        return;
    }
    int lastAutoPixel = -1;
    for (int i = 0; i < used; i++)
    {
        const ForwardLoopLight& light = *entries[i].light;
        if (out.mainLight == nullptr && light.type == kForwardLightDirectional &&
            light.renderMode != kLightRenderNotImportant && light.cookie == nullptr)
        {
            out.mainLight = &light;
            continue;
        }
        const bool wantsPixel = (flags & kForwardLightsNoPixelLights) == 0 &&
                                (light.renderMode == kLightRenderImportant ||
                                 (light.renderMode == kLightRenderAuto && out.numPixelLights < pixelLightLimit)) &&
                                out.numPixelLights < kMaxForwardPixelLights;
        if (wantsPixel)
        {
            out.pixelLights[out.numPixelLights++] = &light;
            if (out.numPixelLights == pixelLightLimit && light.renderMode != kLightRenderImportant)
                lastAutoPixel = i;
            continue;
        }
        if (light.type == kForwardLightDirectional || out.numVertexLights == kMaxForwardVertexLights)
            AddLightToSH(light, node.worldAABB, 1.0f, out.sh);
        else
            out.vertexLights[out.numVertexLights++] = &light;
    }
    // The last automatic pixel light fades into the vertex lights as its importance nears the next one's.
    if (lastAutoPixel >= 1 && lastAutoPixel < used - 1)
    {
        const float span = entries[lastAutoPixel - 1].importance - entries[lastAutoPixel + 1].importance;
        if (span < 1000.0f)
        {
            out.lastPixelLightFade = std::clamp(
                (entries[lastAutoPixel].importance - entries[lastAutoPixel + 1].importance) / (span + 0.001f), 0.0f,
                1.0f);
            const ForwardLoopLight& faded = *entries[lastAutoPixel].light;
            if (faded.type == kForwardLightDirectional)
                AddLightToSH(faded, node.worldAABB, 1.0f - out.lastPixelLightFade, out.sh);
            else
            {
                const int kept = std::min(out.numVertexLights, kMaxForwardVertexLights - 1);
                for (int v = kept; v > 0; v--)
                    out.vertexLights[v] = out.vertexLights[v - 1];
                out.vertexLights[0] = &faded;
                out.numVertexLights = kept + 1;
            }
        }
    }
}

void SetupForwardBaseLights(const ForwardLightSelection& selection, Tintwork::ShaderPassContext& context,
                            BuiltinShaderParamValues& values)
{
    const Indices& indices = GetIndices();
    const Keywords& k = GetKeywords();
    if (selection.numVertexLights > 0)
    {
        Vector4f x(0, 0, 0, 0), y(0, 0, 0, 0), z(0, 0, 0, 0), atten(1, 1, 1, 1);
        for (int i = 0; i < kMaxForwardVertexLights; i++)
        {
            ColorRGBAf color(0.0f, 0.0f, 0.0f, 0.0f);
            if (i < selection.numVertexLights)
            {
                const ForwardLoopLight& light = *selection.vertexLights[i];
                x[i] = light.position.x;
                y[i] = light.position.y;
                z[i] = light.position.z;
                atten[i] = 25.0f / (light.range * light.range);
                float weight = 1.0f;
                if (i == 0 && selection.lastPixelLightFade != 1.0f)
                    weight = 1.0f - selection.lastPixelLightFade;
                else if (i == selection.numVertexLights - 1)
                    weight = selection.lastVertexLightFade;
                color = light.color * weight;
            }
            if (indices.colors >= 0)
                SetBuiltinVector(values, indices.colors + i, Vector4f(color.r, color.g, color.b, color.a));
        }
        SetBuiltinVector(values, indices.posX, x);
        SetBuiltinVector(values, indices.posY, y);
        SetBuiltinVector(values, indices.posZ, z);
        SetBuiltinVector(values, indices.atten4, atten);
        context.keywords.set(size_t(k.vertexLights));
    }
    else
        context.keywords.reset(size_t(k.vertexLights));
    if (selection.mainLight != nullptr)
    {
        SetLightPosition(*selection.mainLight, values);
        SetLightKeyword(context, *selection.mainLight);
        SetupLightShaderProperties(*selection.mainLight, 1.0f, context, values);
    }
    else
    {
        SetBuiltinVector(values, indices.lightColor, Vector4f(0, 0, 0, 0));
        SetBuiltinVector(values, indices.lightPos, Vector4f(0, 0, 0, 0));
    }
}

void SetupForwardAddLight(const ForwardLoopLight& light, float multiplier, Tintwork::ShaderPassContext& context,
                          BuiltinShaderParamValues& values)
{
    SetLightPosition(light, values);
    SetLightKeyword(context, light);
    SetupLightShaderProperties(light, multiplier, context, values);
}

void SetupVertexLightShaderParams(const ForwardLoopLight* const* lights, int count, const Matrix4x4f& view,
                                  Tintwork::ShaderPassContext& context, BuiltinShaderParamValues& values)
{
    const Indices& indices = GetIndices();
    const Keywords& k = GetKeywords();
    count = std::min(count, 8);
    bool anySpot = false, anyLocal = false;
    for (int i = 0; i < 8; i++)
    {
        Vector4f color(0, 0, 0, 0), position(0, 0, 1, 0), spot(0, 0, 1, 0), atten(-1, 1, 0, 0);
        if (i < count)
        {
            const ForwardLoopLight& light = *lights[i];
            color = Vector4f(light.color.r, light.color.g, light.color.b, 1.0f);
            if (light.type == kForwardLightDirectional)
            {
                const Vector3f d = view.MultiplyVector3(light.forward);
                position = Vector4f(-d.x, -d.y, -d.z, 0.0f);
            }
            else
            {
                const Vector3f p = view.MultiplyPoint3(light.position);
                position = Vector4f(p.x, p.y, p.z, 1.0f);
                anyLocal = true;
            }
            const float quadratic = 25.0f / (light.range * light.range);
            if (light.type == kForwardLightSpot)
            {
                anySpot = true;
                const Vector3f d = view.MultiplyVector3(light.forward);
                spot = Vector4f(-d.x, -d.y, -d.z, 0.0f);
                const float theta = light.spotAngle * 3.14159265f / 180.0f;
                const float cosHalf = std::cos(theta * 0.5f);
                const float difference = std::cos(theta * 0.25f) - cosHalf;
                atten = Vector4f(cosHalf, difference != 0.0f ? 1.0f / difference : 1.0f, quadratic,
                                 light.range * light.range);
            }
            else
                atten = Vector4f(-1.0f, 1.0f, quadratic, light.range * light.range);
        }
        if (indices.colors >= 0)
            SetBuiltinVector(values, indices.colors + i, color);
        if (indices.positions >= 0)
            SetBuiltinVector(values, indices.positions + i, position);
        if (indices.spotDirections >= 0)
            SetBuiltinVector(values, indices.spotDirections + i, spot);
        if (indices.attens >= 0)
            SetBuiltinVector(values, indices.attens + i, atten);
    }
    SetBuiltinVector(values, indices.vertexParams, Vector4f(float(count), 0.0f, 1.0f, 0.0f));
    for (int bit : {k.spot, k.directional, k.directionalCookie, k.point, k.pointCookie})
        context.keywords.reset(size_t(bit));
    if (anySpot)
        context.keywords.set(size_t(k.spot));
    else if (anyLocal)
        context.keywords.set(size_t(k.point));
}

RectT<int> CalcLightScissorRect(const Rectf& lightRect, const Rectf& viewport)
{
    const float x = viewport.x + lightRect.x * viewport.width;
    const float y = viewport.y + lightRect.y * viewport.height;
    const int left = int(std::floor(x));
    const int bottom = int(std::floor(y));
    const int right = int(std::ceil(x + lightRect.width * viewport.width));
    const int top = int(std::ceil(y + lightRect.height * viewport.height));
    return RectT<int>(left, bottom, right - left, top - bottom);
}
