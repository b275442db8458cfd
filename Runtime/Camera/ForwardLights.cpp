/*
 * Sorts the lights reaching one object into a main light, pixel lights, vertex lights and
 * spherical harmonics, then turns the result into shader constants and keywords.
 * FindForwardLightsForObject appends a variable-size block to a byte array: a header, then light
 * pointers with pixel lights before vertex lights, then one attenuation per pointer. The block
 * points into ActiveLights, so that array must stay alive and unmoved while blocks are in use. The
 * setup functions later read a block or a single light and write to the device's builtin
 * parameters, which they all share, so a later call overwrites an earlier one. The scissor helpers
 * at the end only convert and set rectangles.
 */
#include "Runtime/Camera/ForwardLights.h"

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace builtin_light_params;

namespace forward_lights_detail
{
constexpr int kMaxBlockVertexLights = 4;
constexpr int kMaxVertexLitLights = 8;

BuiltinShaderParamValues& LightParamValues()
{
    return GetGfxDevice().GetBuiltinParamValues();
}

// The values are marked dirty after each write. Code here that writes a matrix directly relies on
// a later call to this function for the mark.
void SetLightVector(int index, const Vector4f& value)
{
    BuiltinShaderParamValues& values = LightParamValues();
    values.SetVectorParam(BuiltinShaderVectorParam(index), value);
    values.SetDirty(true);
}

Vector4f VertexLightColorVector(const ColorRGBAf& c)
{
    return Vector4f(c.r, c.g, c.b, c.a);
}

bool UsesProbes(int probeType)
{
    return (probeType & (2 | 4)) != 0;
}

// Covers the five light type keywords only; the vertex light keyword is handled separately in
// SetupForwardBaseLights.
void ClearLightKeywords(Tintwork::ShaderPassContext& context)
{
    for (int bit : {kKeywordSpot, kKeywordDirectional, kKeywordDirectionalCookie, kKeywordPoint, kKeywordPointCookie})
        context.keywords.reset(size_t(bit));
}

ShaderPropertySheet* WritableGlobals(Tintwork::ShaderPassContext& context)
{
    // The context refers to the sheet its lights write into; the shared one owns it.
    return const_cast<ShaderPropertySheet*>(context.globals);
}

// With column vectors b is applied first and a second, so the argument order matters wherever a
// scale is combined with a projection or an offset.
Matrix4x4f MatrixProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(a, b, out);
    return out;
}

Matrix4x4f ScaleMatrix(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = x;
    m.Get(1, 1) = y;
    m.Get(2, 2) = z;
    return m;
}

// The block being written, re-read after every append since the array may move.
ForwardLightsBlock& BlockAt(dynamic_array<uint8_t>& blocks, size_t offset)
{
    return *reinterpret_cast<ForwardLightsBlock*>(blocks.data() + offset);
}
} // namespace forward_lights_detail

using namespace forward_lights_detail;

// Falls to one half at a fifth of the range and is still 1/26, about 0.04, at the range itself, so
// it does not reach zero there. rangeSqr must not be zero.
float LightAttenuateApprox(float distanceSqr, float rangeSqr)
{
    return 1.0f / (25.0f / rangeSqr * distanceSqr + 1.0f);
}

// Steps of 1000 keep important, automatic and unimportant lights in separate groups, as long as
// the values they are added to differ by less than that.
float GetRenderModeSortBias(LightRenderMode mode)
{
    switch (mode)
    {
    case kLightRenderModeImportant:
        return 1000.0f;
    case kLightRenderModeNotImportant:
        return -1000.0f;
    default:
        return 0.0f;
    }
}

// Adds the light as if it were directional, seen from the centre of the bounds. The weight lets a
// caller add only part of a light, as the pixel light fade does; alpha is not scaled.
void AddLightToSH(const AABB& bounds, const SharedLightData& light, ForwardLightsBlock* block, float weight)
{
    const ColorRGBAf& c = light.m_FinalColor;
    if (light.m_Type == kLightDirectional)
    {
        // Forward points away from the light, while the harmonics take the direction towards it,
        // hence the minus sign.
        block->sh.AddDirectionalLight(-light.GetForward(), ColorRGBAf(c.r * weight, c.g * weight, c.b * weight, c.a));
        return;
    }
    const Vector3f toLight = light.GetPosition() - bounds.m_Center;
    const float lengthSqr = SqrMagnitude(toLight);
    // A light at the centre of the bounds has no usable direction. The zero vector avoids a
    // division by zero.
    const Vector3f direction = lengthSqr > 1e-30f ? toLight / std::sqrt(lengthSqr) : Vector3f(0.0f, 0.0f, 0.0f);
    const float range = light.GetRange();
    const float rangeSqr = range * range;
    const float extentsSqr = SqrMagnitude(bounds.m_Extent);
    // The distance is at least the size of the bounds, so a light inside a large object does not
    // light all of it at full strength.
    const float distSqr = std::max(lengthSqr, extentsSqr);
    float attenuation = 1.0f / (1.0f + 25.0f * distSqr / rangeSqr);
    // Objects larger than the light's range are dimmed further. With squared extents of 400, a
    // squared range of 100 and the light at the centre, attenuation is 1/101, then a quarter of
    // that, about 0.0025.
    if (extentsSqr > rangeSqr)
        attenuation *= rangeSqr / extentsSqr;
    const float k = attenuation * weight;
    block->sh.AddDirectionalLight(direction, ColorRGBAf(c.r * k, c.g * k, c.b * k, c.a));
}

// The block's counts must be set and its memory resized before this call, because the attenuations
// lie behind the light pointers.
void FindDirectAttenuationFromProbe(ForwardLightsBlock* block, bool, int lightCount, const RenderNode&,
                                    const FindForwardLightsParams&, float)
{
    // Without baked probe occlusion every light, the main one included, is unattenuated.
    block->mainLightAttenuation = 1.0f;
    float* attenuations = const_cast<float*>(block->GetLightAttenuations());
    for (int i = 0; i < lightCount; i++)
        attenuations[i] = 1.0f;
}

// Expects inputLights in descending importance: slots are handed out in list order and the fades
// compare neighbouring entries. Each call appends one block, and growing the array can move blocks
// written earlier, so callers should keep offsets rather than pointers.
void FindForwardLightsForObject(dynamic_array<uint8_t>& blocks, const CulledLight* inputLights, uint32_t lightCount,
                                const ActiveLights& activeLights, const RenderNode& node, bool dropOffScreenLights,
                                const FindForwardLightsParams& params, float probeOcclusionFade)
{
    const bool vertexLit = (params.flags & kForwardLightsVertexLitPass) != 0;
    const bool lightmapped = (params.flags & kForwardLightsLightmapped) != 0;
    const int probeType = params.GetProbeCoefficientType();

    // 1. Off-screen lights dropped into a temporary copy.
    dynamic_array<CulledLight> onScreen(kMemTempAlloc);
    const CulledLight* list = inputLights;
    uint32_t count = lightCount;
    // The vertex-lit pass keeps off-screen lights. Otherwise they go before the walk, so they take
    // no slot and do not count as neighbours in the fades.
    if (dropOffScreenLights && !vertexLit)
    {
        onScreen.reserve(lightCount);
        for (uint32_t i = 0; i < lightCount; i++)
            if (!activeLights.lights[inputLights[i].lightIndex].isOffScreen)
                onScreen.push_back(inputLights[i]);
        list = onScreen.data();
        count = uint32_t(onScreen.size());
    }

    // 2. The header; blocks start 8-byte aligned.
    const size_t offset = (blocks.size() + 7) & ~size_t(7);
    // The extra entry is for the last pixel light, which step 7 may list a second time as a vertex
    // light.
    const size_t maxLights = vertexLit ? std::min<size_t>(count, kMaxVertexLitLights) : count + 1;
    blocks.resize_buffer(offset + sizeof(ForwardLightsBlock) + maxLights * sizeof(const ActiveLight*));
    {
        ForwardLightsBlock& header = BlockAt(blocks, offset);
        header.sh.SetZero();
        header.probeCoefficientType = probeType;
        header.mainLight = nullptr;
        header.mainLightAttenuation = 1.0f;
        header.numPixelLights = 0;
        header.numVertexLights = 0;
        header.lastPixelLightFade = 1.0f;
        header.lastVertexLightFade = 1.0f;
    }
    const ActiveLight** pointers = nullptr;
    // Works out the address from the array on each call, so it must be called again after every
    // resize.
    auto lightsOf = [&]()
    { return reinterpret_cast<const ActiveLight**>(blocks.data() + offset + sizeof(ForwardLightsBlock)); };

    // 3. Vertex-lit pass: the first lights as vertex lights, no SH.
    if (vertexLit)
    {
        ForwardLightsBlock& block = BlockAt(blocks, offset);
        const int n = int(std::min<uint32_t>(count, kMaxVertexLitLights));
        // The count is set first because the block's final size, fetched below, and the place of
        // the attenuations depend on it.
        block.numVertexLights = n;
        pointers = lightsOf();
        for (int i = 0; i < n; i++)
            pointers[i] = &activeLights.lights[list[i].lightIndex];
        // The first resize made room for the pointers only; this one sets the exact size with the
        // attenuations. References taken before it may dangle, so the block is fetched again.
        blocks.resize_buffer(offset + BlockAt(blocks, offset).GetSize());
        ForwardLightsBlock& done = BlockAt(blocks, offset);
        if (UsesProbes(probeType))
            FindDirectAttenuationFromProbe(&done, false, n, node, params, probeOcclusionFade);
        else
            std::fill_n(const_cast<float*>(done.GetLightAttenuations()), n, 1.0f);
        return;
    }

    // This pointer stays valid until the resize in step 9, as nothing in between changes the size
    // of the array.
    ForwardLightsBlock* block = &BlockAt(blocks, offset);
    // 4. The camera's main light, when it reaches the node's layer and has no cookie.
    const uint32_t layerBit = 1u << (node.layer & 31);
    if (activeLights.hasMainLight && !activeLights.lights.empty())
    {
        const ActiveLight& main = activeLights.lights[0];
        if ((main.cullingMask & layerBit) != 0 && !main.hasCookie)
            block->mainLight = &main;
    }
    // 5. Ambient, unless probes carry it.
    if (!UsesProbes(probeType))
        block->sh = params.probeContext.ambientProbe;

    // 6. The walk: pixel slots, then vertex lights, then the SH.
    pointers = lightsOf();
    const ActiveLight* pixel[64];
    dynamic_array<const ActiveLight*> pixelOverflow(kMemTempAlloc);
    dynamic_array<const ActiveLight*> vertex(kMemTempAlloc);
    int numPixel = 0;
    int lastAutoPixelEntry = -1;
    const bool noPerObject = (params.flags & kForwardLightsNoPerObjectLights) != 0;
    const bool noPixel = (params.flags & kForwardLightsNoPixelLights) != 0;
    // The first 64 pixel lights stay on the stack and the rest go to a temporary array. numPixel
    // counts both, and step 9 joins them in order.
    auto appendPixel = [&](const ActiveLight* light)
    {
        if (numPixel < 64)
            pixel[numPixel] = light;
        else
            pixelOverflow.push_back(light);
        numPixel++;
    };
    // Without per-object lights the block still carries the main light from step 4 and the ambient
    // term.
    if (!noPerObject)
    {
        for (uint32_t i = 0; i < count; i++)
        {
            const ActiveLight& light = activeLights.lights[list[i].lightIndex];
            // When step 4 took the first active light as the main light, this keeps it from also
            // filling a pixel or vertex slot.
            if (list[i].lightIndex == 0 && block->mainLight != nullptr)
                continue;
            // If step 4 found no main light, the first directional light without a cookie that is
            // not marked unimportant takes the role. It uses no pixel slot.
            if (block->mainLight == nullptr && light.lightType == kLightDirectional &&
                light.renderMode != kLightRenderModeNotImportant && !light.hasCookie)
            {
                block->mainLight = &light;
                continue;
            }
            // Important lights ignore the limit but count towards it: with a limit of 2 and two
            // important lights ahead, an automatic light gets no pixel slot.
            bool wantsPixel = light.renderMode == kLightRenderModeImportant ||
                              (light.renderMode == kLightRenderModeAuto && numPixel < params.pixelLightLimit);
            if (noPixel)
                wantsPixel = false;
            if (wantsPixel)
            {
                appendPixel(&light);
                // Remembers the automatic light that fills the last slot, the only one step 7
                // fades. If an important light fills it, nothing is remembered and the fade stays
                // 1.
                if (numPixel == params.pixelLightLimit && light.renderMode != kLightRenderModeImportant)
                    lastAutoPixelEntry = int(i);
                continue;
            }
            // For lightmapped objects, lights that get no pixel slot are dropped here instead of
            // going to vertex lights or the harmonics.
            if (lightmapped)
                continue;
            // Directional lights cannot be vertex lights, since those slots hold a position and a
            // range. Lights beyond the four slots also end up in the harmonics.
            if (light.lightType == kLightDirectional || int(vertex.size()) >= kMaxBlockVertexLights)
                AddLightToSH(node.worldAABB, *light.lightData, block, 1.0f);
            else
                vertex.push_back(&light);
        }
    }

    // 7. The last automatic pixel light fades into the vertex lights or the SH.
    int vertexCountBeforeInsert = int(vertex.size());
    bool insertDropped = false;
    const int walked = int(count);
    // The fade needs a neighbour on both sides, so the first and last entries of the list are left
    // at full strength.
    if (!noPerObject && lastAutoPixelEntry >= 1 && lastAutoPixelEntry < walked - 1)
    {
        const int k = lastAutoPixelEntry;
        const float d = list[k - 1].importance - list[k + 1].importance;
        // A gap of 1000 or more, the size of a render mode bias, means no fade.
        if (d < 1000.0f)
        {
            // The light fades out as its importance nears that of the next entry, so it does not
            // pop when the two swap places. Importances of 10, 6 and 4 give 2 / 6.001, about 0.33;
            // the small constant avoids dividing by zero when all are equal.
            const float fade =
                std::min(std::max((list[k].importance - list[k + 1].importance) / (d + 0.001f), 0.0f), 1.0f);
            block->lastPixelLightFade = fade;
            if (!lightmapped)
            {
                const ActiveLight& light = activeLights.lights[list[k].lightIndex];
                // The share the pixel pass gives up, 0.67 for a fade of 0.33, goes straight into
                // the harmonics for a directional light.
                if (light.lightType == kLightDirectional)
                    AddLightToSH(node.worldAABB, *light.lightData, block, 1.0f - fade);
                else
                {
                    if (int(vertex.size()) >= kMaxBlockVertexLights)
                    {
                        vertex.pop_back();
                        insertDropped = true;
                    }
                    // Goes to the front because SetupForwardBaseLights gives the first vertex slot
                    // the weight 1 - lastPixelLightFade. The last vertex light was removed above
                    // if all four slots were taken.
                    vertex.insert(vertex.begin(), 1, &light);
                }
            }
        }
    }

    // 8. The last vertex light's fade, over the counts before the insertion.
    if (!noPerObject && !vertex.empty())
    {
        // The inserted copy is not counted. Two pixel lights and three vertex lights give entry 4,
        // which is compared with entries 3 and 5; the bounds below make sure both exist.
        const int t = numPixel + vertexCountBeforeInsert - 1 - (insertDropped ? 1 : 0);
        if (t >= 1 && t < walked - 1)
        {
            const float d = list[t - 1].importance - list[t + 1].importance;
            if (d < 1000.0f)
                block->lastVertexLightFade =
                    std::min(std::max((list[t].importance - list[t + 1].importance) / (d + 0.001f), 0.0f), 1.0f);
        }
    }

    // 9. Pointers, then one attenuation each.
    block->numPixelLights = numPixel;
    block->numVertexLights = int(vertex.size());
    const int total = numPixel + int(vertex.size());
    blocks.resize_buffer(offset + sizeof(ForwardLightsBlock) +
                         size_t(total) * (sizeof(const ActiveLight*) + sizeof(float)));
    ForwardLightsBlock& done = BlockAt(blocks, offset);
    pointers = lightsOf();
    for (int i = 0; i < numPixel; i++)
        pointers[i] = i < 64 ? pixel[i] : pixelOverflow[size_t(i - 64)];
    for (size_t i = 0; i < vertex.size(); i++)
        pointers[numPixel + int(i)] = vertex[i];
    if (UsesProbes(probeType))
        FindDirectAttenuationFromProbe(&done, false, total, node, params, probeOcclusionFade);
    else
        std::fill_n(const_cast<float*>(done.GetLightAttenuations()), total, 1.0f);
}

// Builds the matrix from world space to the space in which the light's texture is looked up. On
// false the output is left untouched, so callers must check the result.
bool CalculateLightMatrix(const SharedLightData& light, Matrix4x4f* out)
{
    const Matrix4x4f& worldToLocal = light.m_WorldToLocal;
    switch (light.m_Type)
    {
    case kLightPoint:
    {
        // Scales the range to 1: with a range of 10, a point 5 units away ends up at length 0.5.
        const float s = 1.0f / light.m_Range;
        *out = MatrixProduct(ScaleMatrix(s, s, s), worldToLocal);
        return true;
    }
    case kLightSpot:
    {
        const float s = 1.0f / light.m_Range;
        Matrix4x4f projection = Matrix4x4f::identity;
        projection.Get(3, 0) = 0.0f;
        projection.Get(3, 1) = 0.0f;
        // Makes w equal to 2 * z * tan(half angle), so x / w runs from -0.5 to 0.5 across the
        // cone. At a half angle of 45 degrees, a point on the edge with x = z = 0.4 after scaling
        // has w = 0.8 and x / w = 0.5.
        projection.Get(3, 2) = 2.0f / light.m_CotanHalfSpotAngle;
        projection.Get(3, 3) = 0.0f;
        *out = MatrixProduct(projection, MatrixProduct(ScaleMatrix(s, s, s), worldToLocal));
        return true;
    }
    case kLightDirectional:
    {
        // A directional light needs a matrix only to place its cookie.
        if (!light.m_HasCookie)
            return false;
        // One cookie covers m_CookieSize units centred on the light: with a size of 10, x from -5
        // to 5 becomes 0 to 1. Depth is scaled to zero because the cookie looks the same at every
        // distance.
        const float s = 1.0f / light.m_CookieSize;
        Matrix4x4f translate = Matrix4x4f::identity;
        translate.Get(0, 3) = 0.5f;
        translate.Get(1, 3) = 0.5f;
        *out = MatrixProduct(translate, MatrixProduct(ScaleMatrix(s, s, 0.0f), worldToLocal));
        return true;
    }
    default:
        return false;
    }
}

void SetupLightShaderKeyword(const SharedLightData& light, Tintwork::ShaderPassContext& context)
{
    // Cleared first so that at most one of the five keywords is set afterwards, whatever the
    // previous light was.
    ClearLightKeywords(context);
    switch (light.m_Type)
    {
    case kLightSpot:
        // Spot lights need no separate cookie keyword, as SetupLightShaderProperties binds a
        // default cookie when they have none of their own.
        context.keywords.set(kKeywordSpot);
        break;
    case kLightDirectional:
        context.keywords.set(light.m_HasCookie ? kKeywordDirectionalCookie : kKeywordDirectional);
        break;
    case kLightPoint:
        context.keywords.set(light.m_HasCookie ? kKeywordPointCookie : kKeywordPoint);
        break;
    default:
        break;
    }
}

void SetupLightShaderProperties(const SharedLightData& light, float multiplier, Tintwork::ShaderPassContext& context,
                                const TextureRef& cookie, const TextureRef& defaultSpotCookie,
                                const TextureRef& attenuationTexture)
{
    const ColorRGBAf& c = light.m_VertexLight.color;
    SetLightVector(kVecLightColor0, Vector4f(c.r * multiplier, c.g * multiplier, c.b * multiplier, c.a * multiplier));
    const TextureRef* texture = nullptr;
    // Needs both the light's flag and a texture with a non-zero ID; otherwise the defaults below
    // are used.
    const bool hasCookie = light.m_HasCookie && cookie.textureID.m_ID != 0;
    switch (light.m_Type)
    {
    case kLightSpot:
        texture = hasCookie ? &cookie : &defaultSpotCookie;
        break;
    case kLightPoint:
        texture = hasCookie ? &cookie : &attenuationTexture;
        break;
    case kLightDirectional:
        texture = hasCookie ? &cookie : nullptr;
        break;
    default:
        break;
    }
    ShaderPropertySheet* globals = WritableGlobals(context);
    // A directional light without a cookie leaves the texture property as it was. The colour has
    // already been set by then.
    if (texture == nullptr || globals == nullptr)
        return;
    Tintwork::FastPropertyName name;
    name.Init("_LightTexture0");
    FastTexturePropertyName names(name);
    globals->SetTextureFromTextureRef(names, texture);
}

// Sets up a single light for its own pass. The w component tells the shader which kind of vector
// it gets: 0 for a direction towards the light, 1 for a position.
void SetupForwardAddLight(const SharedLightData& light, float multiplier, Tintwork::ShaderPassContext& context,
                          const TextureRef& cookie, const TextureRef& defaultSpotCookie,
                          const TextureRef& attenuationTexture)
{
    if (light.m_Type == kLightDirectional)
    {
        const Vector3f toLight = -light.GetForward();
        SetLightVector(kVecWorldSpaceLightPos0, Vector4f(toLight.x, toLight.y, toLight.z, 0.0f));
    }
    else
    {
        const Vector3f position = light.GetPosition();
        SetLightVector(kVecWorldSpaceLightPos0, Vector4f(position.x, position.y, position.z, 1.0f));
    }
    Matrix4x4f lightMatrix;
    if (CalculateLightMatrix(light, &lightMatrix))
        LightParamValues().SetMatrixParam(BuiltinShaderMatrixParam(kMatWorldToLight), lightMatrix);
    SetupLightShaderKeyword(light, context);
    SetupLightShaderProperties(light, multiplier, context, cookie, defaultSpotCookie, attenuationTexture);
}

// Loads the vertex lights and the main light in one go. The counts and fades must come from
// FindForwardLightsForObject, as slots are found by adding numPixelLights to the vertex index.
void SetupForwardBaseLights(const ForwardLightsBlock& block, Tintwork::ShaderPassContext& context,
                            const TextureRef& defaultSpotCookie, const TextureRef& attenuationTexture)
{
    const ActiveLight* const* lights = block.GetLights();
    const float* attenuations = block.GetLightAttenuations();
    const int vertexCount = std::min(block.numVertexLights, kMaxBlockVertexLights);
    if (vertexCount > 0)
    {
        // Positions are stored by component, all four x values in one vector, so the shader can
        // handle four lights at once. Unused slots keep a black colour and add no light.
        float x[4] = {}, y[4] = {}, z[4] = {}, atten[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        Vector4f colors[4];
        for (int i = 0; i < 4; i++)
            colors[i] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        for (int i = 0; i < vertexCount; i++)
        {
            const int slot = block.numPixelLights + i;
            const ActiveLight& light = *lights[slot];
            const SharedLightData& data = *light.lightData;
            const Vector3f position = data.GetPosition();
            x[i] = position.x;
            y[i] = position.y;
            z[i] = position.z;
            const float range = data.GetRange();
            // The same falloff as LightAttenuateApprox, with the constant part worked out here: a
            // range of 10 gives 0.25, so at distance 10 the light is down to 1 / 26.
            atten[i] = 25.0f / (range * range);
            float w = 1.0f;
            // With a single vertex light this test comes first, so a pixel fade below 1 takes
            // precedence over the vertex fade.
            if (i == 0 && block.lastPixelLightFade != 1.0f)
                w = 1.0f - block.lastPixelLightFade;
            else if (i == vertexCount - 1)
                w = block.lastVertexLightFade;
            const float k = w * attenuations[slot];
            const ColorRGBAf& c = data.m_VertexLight.color;
            colors[i] = Vector4f(c.r * k, c.g * k, c.b * k, c.a * k);
        }
        SetLightVector(kVec4LightPosX0, Vector4f(x[0], x[1], x[2], x[3]));
        SetLightVector(kVec4LightPosY0, Vector4f(y[0], y[1], y[2], y[3]));
        SetLightVector(kVec4LightPosZ0, Vector4f(z[0], z[1], z[2], z[3]));
        SetLightVector(kVec4LightAtten0, Vector4f(atten[0], atten[1], atten[2], atten[3]));
        for (int i = 0; i < 4; i++)
            SetLightVector(kShaderVecLightColor0 + i, colors[i]);
        context.keywords.set(kKeywordVertexLightOn);
    }
    else
        context.keywords.reset(kKeywordVertexLightOn);

    if (block.mainLight != nullptr)
    {
        const SharedLightData& data = *block.mainLight->lightData;
        const Vector3f toLight = -data.GetForward();
        SetLightVector(kVecWorldSpaceLightPos0, Vector4f(toLight.x, toLight.y, toLight.z, 0.0f));
        Matrix4x4f lightMatrix;
        if (CalculateLightMatrix(data, &lightMatrix))
            LightParamValues().SetMatrixParam(BuiltinShaderMatrixParam(kMatWorldToLight), lightMatrix);
        SetupLightShaderKeyword(data, context);
        SetupLightShaderProperties(data, block.mainLightAttenuation, context, block.mainLight->cookieTextureRef,
                                   defaultSpotCookie, attenuationTexture);
    }
    else
    {
        // Without a main light the colour and direction are zeroed, or the values of the
        // previously drawn object would still apply.
        SetLightVector(kVecLightColor0, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        SetLightVector(kVecWorldSpaceLightPos0, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    }
}

// Writes light vectors in view space, so the device's view matrix must be set before this call.
// Lights beyond the eighth are ignored.
void SetupVertexLightShaderParams(int count, const GfxVertexLight* lights, Tintwork::ShaderPassContext& context)
{
    count = std::min(count, kMaxVertexLitLights);
    const Matrix4x4f& view = GetGfxDevice().GetViewMatrix();
    bool anySpot = false, anyLocal = false;
    for (int i = 0; i < count; i++)
    {
        const GfxVertexLight& light = lights[i];
        SetLightVector(kShaderVecLightColor0 + i, VertexLightColorVector(light.color));
        const Vector3f p(light.position.x, light.position.y, light.position.z);
        if (light.type == kLightDirectional)
        {
            // For directional lights the position field holds a direction. It is rotated without
            // translation and negated to point towards the light.
            const Vector3f d = view.MultiplyVector3(p);
            SetLightVector(kShaderVecLightPosition0 + i, Vector4f(-d.x, -d.y, -d.z, 0.0f));
        }
        else
        {
            const Vector3f v = view.MultiplyPoint3(p);
            SetLightVector(kShaderVecLightPosition0 + i, Vector4f(v.x, v.y, v.z, 1.0f));
            anyLocal = true;
        }
        const float rangeSqr = light.range * light.range;
        // The angle, not the type, decides whether the cone terms are used.
        if (light.spotAngle > 0.0f)
        {
            anySpot = true;
            const Vector3f s =
                view.MultiplyVector3(Vector3f(light.spotDirection.x, light.spotDirection.y, light.spotDirection.z));
            SetLightVector(kShaderVecSpotDirection0 + i, Vector4f(-s.x, -s.y, -s.z, 0.0f));
            // The light is full inside half the cone angle and fades to zero at its edge. For 60
            // degrees the cosines are 0.966 at 15 and 0.866 at 30 degrees, a difference of about
            // 0.1, stored as a factor of about 10 to save the shader a division.
            const float theta = light.spotAngle * 3.14159265358979f / 180.0f;
            const float cosHalf = std::cos(theta * 0.5f);
            const float difference = std::cos(theta * 0.25f) - cosHalf;
            SetLightVector(kShaderVecLightAtten0 + i,
                           Vector4f(cosHalf, difference != 0.0f ? 1.0f / difference : 1.0f, light.quadAtten, rangeSqr));
        }
        else
        {
            SetLightVector(kShaderVecSpotDirection0 + i, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
            // A cosine limit of -1 is met by every direction, so lights without a cone are not cut
            // off.
            SetLightVector(kShaderVecLightAtten0 + i, Vector4f(-1.0f, 1.0f, light.quadAtten, rangeSqr));
        }
    }
    // Blackens the remaining slots so that lights from an earlier call do not show up in this one.
    for (int i = count; i < kMaxVertexLitLights; i++)
    {
        SetLightVector(kShaderVecLightColor0 + i, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        SetLightVector(kShaderVecLightPosition0 + i, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    }
    SetLightVector(kVecVertexLightParams, Vector4f(float(count), 0.0f, 1.0f, 0.0f));
    ClearLightKeywords(context);
    // One spot light is enough to choose the spot variant, which also handles the others through
    // the neutral cone values. Directional lights alone set no keyword.
    if (anySpot)
        context.keywords.set(kKeywordSpot);
    else if (anyLocal)
        context.keywords.set(kKeywordPoint);
}

// For blocks made by the vertex-lit pass, which have no pixel lights, so the pointers start at
// slot 0. The records are copies, so scaling the colours leaves the shared light data unchanged.
void SetupVertexLights(const ForwardLightsBlock& block, Tintwork::ShaderPassContext& context)
{
    const int n = std::min(block.numVertexLights, kMaxVertexLitLights);
    GfxVertexLight records[kMaxVertexLitLights];
    const ActiveLight* const* lights = block.GetLights();
    const float* attenuations = block.GetLightAttenuations();
    for (int i = 0; i < n; i++)
    {
        const ActiveLight& light = *lights[i];
        records[i] = light.lightData->m_VertexLight;
        const float k = light.visibilityFade * attenuations[block.numPixelLights + i];
        const ColorRGBAf& c = records[i].color;
        records[i].color = ColorRGBAf(c.r * k, c.g * k, c.b * k, 1.0f);
    }
    SetupVertexLightShaderParams(n, records, context);
}

// Relies on the seven parameters having consecutive numbers starting at kVecSHAr.
void SetSHConstants(BuiltinShaderParamValues& values, const SphericalHarmonicsL2& sh)
{
    Vector4f constants[7];
    GetShaderConstantsFromNormalizedSH(sh, constants);
    for (int i = 0; i < 7; i++)
        values.SetVectorParam(BuiltinShaderVectorParam(kVecSHAr + i), constants[i]);
    values.SetDirty(true);
}

// Turns fractions of the viewport into pixels: (0.25, 0.5, 0.5, 0.25) in an 800 by 600 viewport
// gives x 200, y 300, width 400, height 150. Without the origin the result is relative to the
// viewport's corner.
RectInt CalcLightScissorRect(const Rectf& rect, const Rectf& viewport, bool addViewportOrigin)
{
    Rectf pixels(rect.x * viewport.width, rect.y * viewport.height, rect.width * viewport.width,
                 rect.height * viewport.height);
    if (addViewportOrigin)
    {
        pixels.x += viewport.x;
        pixels.y += viewport.y;
    }
    return RectfToRectInt(pixels);
}

// Reads the second rectangle only in single-pass stereo with the stereo flag set; otherwise one
// entry is enough.
void SetLightScissorRect(const Rectf* rects, bool stereo, const Rectf& viewport, bool addViewportOrigin, int width, int,
                         GfxDevice& device)
{
    if (device.GetSinglePassStereo() == kSinglePassStereoNone)
    {
        device.SetScissorRect(CalcLightScissorRect(rects[0], viewport, addViewportOrigin));
        return;
    }
    RectInt eyes[2] = {CalcLightScissorRect(rects[0], viewport, addViewportOrigin),
                       CalcLightScissorRect(stereo ? rects[1] : rects[0], viewport, addViewportOrigin)};
    RectInt united;
    bool any = false;
    for (const RectInt& r : eyes)
    {
        // An eye that does not see the light is left out, or its empty rectangle would stretch the
        // union towards its corner.
        if (r.width < 1 || r.height < 1)
            continue;
        if (!any)
            united = r;
        else
        {
            // The union is taken over edges, not sizes: (100, 50, 200, 100) and (120, 40, 200,
            // 100) give (100, 40, 220, 110).
            const int x0 = std::min(united.x, r.x), y0 = std::min(united.y, r.y);
            const int x1 = std::max(united.x + united.width, r.x + r.width);
            const int y1 = std::max(united.y + united.height, r.y + r.height);
            united = RectInt(x0, y0, x1 - x0, y1 - y0);
        }
        any = true;
    }
    RectInt both[2] = {united, united};
    // Both eyes share one target side by side, so the right eye's rectangle moves by half the
    // width, 1024 for a width of 2048. Other stereo modes use the same rectangle twice.
    if (device.GetSinglePassStereo() == kSinglePassStereoSideBySide)
        both[1].x += std::max(width / 2, 1);
    device.SetStereoScissorRects(both);
}

// The caller must save the earlier rectangle itself and pass it back; it is ignored when restore
// is false.
void ClearScissorRect(bool restore, const RectInt& previous, GfxDevice& device)
{
    if (restore)
        device.SetScissorRect(previous);
    else
        device.DisableScissor();
}
