// Billboard geometry: four vertices per particle for render modes 0 to 3, in the
// fixed 36-byte layout or the custom stream layout. The render mode, the
// alignment class and the pivot/size path are template parameters, so the
// particle loop holds no test on them.
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace particle_billboard_detail
{
// The per-particle steps are folded into the one particle loop.
#define PARTICLE_STEP inline __attribute__((always_inline))
// Corners run around the quad, so 0 lies opposite 2 and 1 opposite 3. Generate derives the normals
// of 2 and 3 by negating the offsets of 0 and 1, which is why two offsets are enough. A new corner
// order would have to keep this pairing and match the order in SetRect.
struct Corners
{
    Vector3f p[4];
    Vector3f d0, d1; // normal offsets of corners 0 and 1
};

// Vectors shorter than about 1e-15 come back as zero instead of being divided by a near-zero
// length. Generate relies on this: a corner with a zero offset gets normalFlat alone as its
// normal, and a zero-length edge gives a zero tangent.
inline Vector3f Unit(const Vector3f& v)
{
    const float sq = SqrMagnitude(v);
    return sq > 1e-30f ? v / std::sqrt(sq) : Vector3f(0.0f, 0.0f, 0.0f);
}

inline Vector3f Mul3(const Matrix4x4f& m, const Vector3f& v)
{
    return m.MultiplyVector3(v);
}

inline Vector3f ScaleAxes(const Vector3f& v, const Vector3f& s)
{
    return Vector3f(v.x * s.x, v.y * s.y, v.z * s.z);
}

// The per-lane random value of a UV flip.
inline float FlipRandom(uint32_t s, uint32_t c1, uint32_t c2)
{
    // The arithmetic wraps modulo 2^32, and the low 23 bits divided by 2^23 give a value from 0 up
    // to, but not including, 1. With the caller's strict comparison, a flip chance of 0 therefore
    // never flips and a chance of 1 always does.
    const uint32_t w = s * 0x6AB51B9Du + c1;
    uint32_t t = s + c2;
    t = t ^ (t << 11);
    const uint32_t x = w ^ (w >> 19) ^ t ^ (t >> 8);
    return float(x & 0x7FFFFFu) * (1.0f / 8388608.0f);
}

// Local v turned by Ry(-y) Rx(-x) Rz(-z).
inline Vector3f Rotate3D(const Vector3f& v, const Vector3f& rot)
{
    // The z turn comes first, then x, then y; they do not commute, so the order is part of the
    // result. A z angle of 90 degrees takes (1, 0, 0) to (0, -1, 0). With x and y at zero this
    // equals the flat rotation in BuildCorners.
    const float cz = std::cos(rot.z), sz = std::sin(rot.z);
    Vector3f a(v.x * cz + v.y * sz, -v.x * sz + v.y * cz, v.z);
    const float cx = std::cos(rot.x), sx = std::sin(rot.x);
    Vector3f b(a.x, a.y * cx + a.z * sx, -a.y * sx + a.z * cx);
    const float cy = std::cos(rot.y), sy = std::sin(rot.y);
    return Vector3f(b.x * cy - b.z * sy, b.y, b.x * sy + b.z * cy);
}

struct Particle
{
    uint32_t index;
    Vector3f position, velocity, rotation, centre;
    float sx, sy, age, frame;
    uint32_t seed;
};

// Holds references and pointers into the caller's data, so it must not outlive the Generate call
// that fills it. Without separate 3D sizes, sizeY points at the same channel as sizeX.
struct Setup
{
    const ParticleSystemTempData& temp;
    const ParticleSystemRendererData& renderer;
    const ParticleSystemModules& modules;
    const ParticleSystemParticles& particles;
    const ParticleSystemParticlesTempData& particlesTemp;
    Matrix4x4f frame;    // space 0 of mode 0
    Vector3f worldScale; // the scaled mapping's axes (x, z, y of the particle scale)
    const ParticleChannel<float>* sizeX;
    const ParticleChannel<float>* sizeY;
};

PARTICLE_STEP void Gather(const Setup& s, uint32_t i, bool rotation3D, Particle& p)
{
    const ParticleSystemParticles& ps = s.particles;
    p.index = i;
    p.position = Vector3f(ps.position.x[i], ps.position.y[i], ps.position.z[i]);
    p.velocity = Vector3f(ps.velocity.x[i] + ps.animatedVelocity.x[i], ps.velocity.y[i] + ps.animatedVelocity.y[i],
                          ps.velocity.z[i] + ps.animatedVelocity.z[i]);
    // The modifier scales the sum of both velocities. This one result later feeds the stretching,
    // the velocity alignment and the velocity and speed streams, so they agree with each other.
    if (ps.usesSpeedModifier)
        p.velocity = p.velocity * ps.speedModifier[i];
    p.rotation = Vector3f(rotation3D ? ps.rotation.x[i] : 0.0f, rotation3D ? ps.rotation.y[i] : 0.0f, ps.rotation.z[i]);
    p.sx = (*s.sizeX)[i];
    p.sy = (*s.sizeY)[i];
    p.age = ps.agePercent[i];
    p.seed = ps.randomSeed[i];
    p.frame = (s.temp.sheetInfo & (1u << 30)) != 0 ? s.particlesTemp.uvFrames[i] : 0.0f;
    // A sprite frame keeps its own aspect, sized against the first sprite's width.
    const UVModule& sheet = s.modules.uv;
    // Runs before LimitFactor, so the screen limits act on the size after sprite scaling. The two
    // factors can make sy differ from sx, which is why GenerateParticleGeometry takes the pivot
    // path for sheet mode 1: the other path overwrites sy with sx.
    if ((s.temp.sheetInfo & (1u << 30)) != 0 && sheet.mode == 1 && !sheet.spriteRects.empty())
    {
        const UVModule::SpriteRectData& rect =
            sheet.spriteRects[size_t(ParticleFrameIndex(p.frame, float(sheet.spriteRects.size())))];
        p.sx *= rect.sizeScale.x;
        p.sy *= rect.sizeScale.y;
    }
    p.centre = s.temp.particleToWorld.MultiplyPoint3(p.position);
}

// The half-size factor k of the screen-size limits.
PARTICLE_STEP float LimitFactor(const Setup& s, const Particle& p)
{
    const ParticleSystemTempData& t = s.temp;
    // The row is applied to the untransformed position rather than to centre, so it must already
    // include the particle-to-world step. Both limits are then linear in this depth.
    const float depth = t.viewDepthRow[0] * p.position.x + t.viewDepthRow[1] * p.position.y +
                        t.viewDepthRow[2] * p.position.z + t.viewDepthRow[3];
    const float minSize = t.orthoMinSize + t.perspectiveMinSize * depth;
    const float maxSize = t.orthoMaxSize + t.perspectiveMaxSize * depth;
    const float size = std::max(std::max(p.sx, p.sy), 1e-6f);
    // One factor serves both axes, so limiting keeps the aspect. With sx 2, sy 1, a minimum of 0
    // and a maximum of 1, size is 2, lo 1 and hi 0.5; the factor 0.25 gives half sizes 0.5 and
    // 0.25. Within the limits the factor is plainly 0.5. A negative minimum collapses the quad to
    // zero, while a negative maximum leaves lo as it is.
    const float lo = minSize >= 0.0f ? std::max(size, minSize) * 0.5f : 0.0f;
    const float hi = maxSize >= 0.0f ? std::min(lo, maxSize * 0.5f) : lo;
    return hi / size;
}

// Only the billboard branch reads k3D and kSpace; Choose passes false and 0 for the other modes.
// kSpace is 0 for the alignments that work through Setup::frame, and otherwise names the facing or
// velocity alignment, whose axes are built per particle.
template <int kMode, bool kPivot, bool k3D, int kSpace>
PARTICLE_STEP void BuildCorners(const Setup& s, Particle& p, Corners& out)
{
    const ParticleSystemTempData& t = s.temp;
    const ParticleSystemRendererData& r = s.renderer;
    // Valid only because the caller picks the pivot path whenever height may differ from width,
    // that is with 3D sizes or sprite frames.
    if (!kPivot)
        p.sy = p.sx;
    const Vector3f pivot =
        kPivot ? Vector3f(r.pivot.x * p.sx, r.pivot.y * p.sy, r.pivot.z * p.sx) : Vector3f(0.0f, 0.0f, 0.0f);
    const float k = LimitFactor(s, p);
    // Written as a negated comparison so that a NaN age also counts as dead. A dead particle keeps
    // its four vertices, but its zero half sizes leave a quad without area, so the vertex count
    // does not depend on ages.
    const bool dead = !(p.age < 100.0f);
    const float hx = dead ? 0.0f : p.sx * k;
    const float hy = dead ? 0.0f : p.sy * k;
    const Matrix4x4f& invView = t.inverseViewMatrix;

    if constexpr (kMode == kParticleRenderModeBillboard)
    {
        const Vector3f local[4] = {Vector3f(-hx, hy, 0.0f), Vector3f(hx, hy, 0.0f), Vector3f(hx, -hy, 0.0f),
                                   Vector3f(-hx, -hy, 0.0f)};
        Vector3f axisR(1.0f, 0.0f, 0.0f), axisU(0.0f, 1.0f, 0.0f), axisF(0.0f, 0.0f, 1.0f);
        if constexpr (kSpace == kParticleRenderSpaceFacing)
        {
            // The forward axis runs from the camera to this particle, so quads away from the view
            // centre tilt towards the camera. Two cases need a fallback: a particle at the camera
            // position has no direction and takes +z, and a direction parallel to the camera's up
            // vector gives no right axis and takes +x. The last cross product needs no
            // normalising, as its inputs are perpendicular unit vectors.
            const Vector3f camera = invView.GetPosition();
            const Vector3f up(invView.Get(0, 1), invView.Get(1, 1), invView.Get(2, 1));
            const Vector3f toParticle = p.centre - camera;
            axisF = SqrMagnitude(toParticle) > 1e-30f ? Unit(toParticle) : Vector3f(0.0f, 0.0f, 1.0f);
            const Vector3f right = Cross(up, axisF);
            axisR = SqrMagnitude(right) > 1e-30f ? Unit(right) : Vector3f(1.0f, 0.0f, 0.0f);
            axisU = Cross(axisF, axisR);
        }
        else if constexpr (kSpace == kParticleRenderSpaceVelocity)
        {
            const Vector3f v = Mul3(t.particleToWorld, p.velocity);
            axisF = SqrMagnitude(v) > 1e-30f ? Unit(v) : Vector3f(0.0f, 0.0f, 1.0f);
            // This is the cross product of +z and the forward axis, so the right axis has no z
            // part. Motion straight along z makes it vanish, and +x stands in.
            const Vector3f right(-axisF.y, axisF.x, 0.0f);
            axisR = SqrMagnitude(right) > 1e-30f ? Unit(right) : Vector3f(1.0f, 0.0f, 0.0f);
            axisU = Cross(axisF, axisR);
        }
        Vector3f pivotRotated;
        Vector3f v[4];
        if constexpr (k3D)
        {
            // Rotating the pivot and the corners separately and adding them equals rotating their
            // sum, so the quad swings around the pivot point instead of spinning around its own
            // middle.
            pivotRotated = Rotate3D(pivot, p.rotation);
            for (int c = 0; c < 4; ++c)
                v[c] = Rotate3D(local[c], p.rotation) + pivotRotated;
        }
        else
        {
            const float ca = std::cos(p.rotation.z), sa = std::sin(p.rotation.z);
            pivotRotated = Vector3f(pivot.x * ca + pivot.y * sa, -pivot.x * sa + pivot.y * ca, pivot.z);
            for (int c = 0; c < 4; ++c)
                v[c] = Vector3f(local[c].x * ca + local[c].y * sa, -local[c].x * sa + local[c].y * ca, 0.0f) +
                       pivotRotated;
        }
        const Vector3f& scale = t.particleScale;
        for (int c = 0; c < 4; ++c)
        {
            // In space 0 the scale is applied after the frame has turned the corner, along world
            // axes. In the other spaces it is applied before, along the quad's own right, up and
            // forward axes, so the two branches cannot share one scale vector.
            if constexpr (kSpace == 0)
                out.p[c] = p.centre + ScaleAxes(Mul3(s.frame, v[c]), s.worldScale);
            else
                out.p[c] =
                    p.centre + axisR * (v[c].x * scale.x) + axisU * (v[c].y * scale.y) + axisF * (v[c].z * scale.z);
        }
        out.d0 = out.p[0] - p.centre;
        out.d1 = out.p[1] - p.centre;
    }
    else if constexpr (kMode == kParticleRenderModeStretched)
    {
        const Vector3f scale = t.particleScale;
        const Vector3f v = Mul3(t.modelView, p.velocity) - t.cameraVelocity * (r.cameraVelocityScale * scale.x);
        const float sq = SqrMagnitude(v);
        // A particle with no relative motion gets a zero direction instead of a division by zero.
        // Its stretch is then practically zero as well, head and tail meet, and the quad has no
        // area.
        const float q = sq > 1e-30f ? 1.0019569f / std::sqrt(sq) : 0.0f;
        const Vector3f a = v * q;
        // The length has a part that grows with particle size and a part that grows with speed.
        // With sy 1, lengthScale 2, scale 1, speed 10 and velocityScale 0.1, the streak is about 2
        // + 1 = 3 long.
        const Vector3f stretch = a * (p.sy * r.lengthScale * scale.x) + v * r.velocityScale;
        const Vector3f h = t.viewMatrix.MultiplyPoint3(p.centre);
        // In view space the camera is the origin, so h is also the line of sight. The cross
        // product is perpendicular to sight and streak, which turns the ribbon's width towards the
        // viewer; dropping z keeps it in the view plane. A streak seen end-on has no such
        // direction and gets zero width.
        const Vector3f c = Cross(h, stretch);
        const float lateral = c.x * c.x + c.y * c.y;
        const Vector3f l =
            lateral > 1e-30f ? Vector3f(c.x, c.y, 0.0f) / std::sqrt(lateral) : Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f w = ScaleAxes(Mul3(invView, l * hx), s.worldScale);
        Vector3f head = p.centre;
        if constexpr (kPivot)
            head = head + Mul3(invView, l * (r.pivot.x * 2.0f * hx) + v * (r.pivot.y * 2.0f * p.sy * q));
        // The head sits at the particle, moved only by the pivot, and the tail trails against the
        // motion. The edge from corner 0 to 1 therefore runs along the streak, and so does the
        // texture's u direction.
        const Vector3f tail = head - Mul3(invView, stretch);
        out.p[0] = head + w;
        out.p[1] = tail + w;
        out.p[2] = tail - w;
        out.p[3] = head - w;
        // Corners 0 and 1 lie on the same side of the streak, so they share one offset; the
        // negated normals of 2 and 3 then point to the other side.
        out.d0 = out.d1 = w;
    }
    else
    {
        const float angle = p.rotation.z;
        const float ca = std::cos(angle), sa = std::sin(angle);
        Vector3f pivotView(0.0f, 0.0f, 0.0f);
        if constexpr (kPivot)
        {
            if constexpr (kMode == kParticleRenderModeHorizontalBillboard)
                pivotView = Vector3f(pivot.x, pivot.z * ca - pivot.y * sa, pivot.z * sa + pivot.y * ca);
            else
                pivotView = Vector3f(pivot.x * ca + pivot.y * sa, -pivot.x * sa + pivot.y * ca, pivot.z);
        }
        const Vector3f centre = p.centre + ScaleAxes(Mul3(invView, pivotView), s.worldScale);
        for (int c = 0; c < 4; ++c)
        {
            // Corners sit a quarter turn apart, starting at 45 degrees. At angle 0 with hx and hy
            // of 1, corner 0 is 0.707 along both axes and corner 1 is -0.707 and 0.707, so the
            // quad's final reach also depends on the length of the two billboard axes.
            const float ck = angle + float(M_PI) * 0.25f + float(c) * float(M_PI) * 0.5f;
            const Vector3f offset = t.billboardAxisX * (hx * std::cos(ck)) + t.billboardAxisY * (hy * std::sin(ck));
            out.p[c] = centre + ScaleAxes(Mul3(invView, offset), s.worldScale);
        }
        out.d0 = out.p[0] - centre;
        out.d1 = out.p[1] - centre;
    }
}

struct CornerUVs
{
    float uv[4][2];
    float next[4][2];
};

void Rectangle(const Setup& s, int frame, float& u0, float& v0, float& u1, float& v1)
{
    const ParticleSystemTempData& t = s.temp;
    // The low 12 bits hold the column count; the lower bound of 1 prevents a division by zero.
    // Rows count down from the top while v grows upwards: on a 4 by 2 sheet, frame 5 is row 1,
    // column 1, which gives u 0.25 to 0.5 and v 0 to 0.5.
    const int tilesX = std::max(1, int(t.sheetInfo & 0xFFFu));
    const int row = frame / tilesX;
    const int column = frame - tilesX * row;
    u0 = float(column) * t.invTilesX;
    v0 = 1.0f - float(row + 1) * t.invTilesY;
    u1 = u0 + t.invTilesX;
    v1 = v0 + t.invTilesY;
}

void SetRect(float (*uv)[2], float u0, float v0, float u1, float v1)
{
    // Same order as the billboard's local corners: top left, top right, bottom right, bottom left.
    uv[0][0] = u0, uv[0][1] = v1;
    uv[1][0] = u1, uv[1][1] = v1;
    uv[2][0] = u1, uv[2][1] = v0;
    uv[3][0] = u0, uv[3][1] = v0;
}

PARTICLE_STEP void AnimateUVs(const Setup& s, const Particle& p, bool custom, CornerUVs& out)
{
    SetRect(out.uv, 0.0f, 0.0f, 1.0f, 1.0f);
    SetRect(out.next, 0.0f, 0.0f, 1.0f, 1.0f);
    const uint32_t info = s.temp.sheetInfo;
    if ((info & (1u << 30)) == 0)
        return;
    // Bit 0 of the mask animates the first UV set and bit 1 the next-frame set; a set whose bit is
    // clear keeps the full 0 to 1 rectangle. The next frame is skipped in the fixed layout, which
    // has room for one set only.
    const uint32_t mask = (info >> 24) & 0x3Fu;
    const int f = ParticleFrameIndex(p.frame, s.temp.frameCount);
    const UVModule& sheet = s.modules.uv;
    const bool sprites = sheet.mode == 1 && !sheet.spriteRects.empty();
    float u0, v0, u1, v1;
    for (int k = 0; k < 2; ++k)
    {
        if ((mask & (1u << k)) == 0 || (k == 1 && !custom))
            continue;
        int frame = f + k;
        if (sprites)
        {
            // The frame after the last sprite wraps to the first, which also keeps the lookup
            // inside the array.
            frame = frame >= int(sheet.spriteRects.size()) ? 0 : frame;
            const Vector4f& r = sheet.spriteRects[size_t(frame)].uvRect;
            u0 = r.x, v0 = r.y, u1 = r.z, v1 = r.w;
        }
        else
            Rectangle(s, frame, u0, v0, u1, v1);
        SetRect(k == 0 ? out.uv : out.next, u0, v0, u1, v1);
    }
}

inline float* Put3(float* out, const Vector3f& v)
{
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
    return out + 3;
}

inline float* PutColour(float* out, ColorRGBA32 c)
{
    // The colour's bytes are copied unchanged into one float slot; an assignment would convert the
    // value to a number instead.
    std::memcpy(out, &c, sizeof(c));
    return out + 1;
}

template <int kMode, bool kPivot, bool k3D, int kSpace>
void Generate(float* out, const ParticleSystemTempData& temp, const ParticleSystemRendererData& renderer,
              const ParticleSystemModules& modules, const ParticleSystemParticles& particles,
              const ParticleSystemParticlesTempData& particlesTemp)
{
    // An empty system must leave here, since count - 1 in the loop below would wrap around.
    const size_t count = particles.array_size();
    if (count == 0)
        return;
    Setup s{temp,    renderer, modules, particles, particlesTemp, Matrix4x4f::identity, Vector3f(1.0f, 1.0f, 1.0f),
            nullptr, nullptr};
    s.sizeX = particles.usesCurrentSize ? &particles.currentSize.x : &particles.size.x;
    s.sizeY =
        !particles.uses3DSize ? s.sizeX : (particles.usesCurrentSize ? &particles.currentSize.y : &particles.size.y);
    if (renderer.renderAlignment == kParticleRenderSpaceWorld)
        s.frame = Matrix4x4f::identity;
    else if (renderer.renderAlignment == kParticleRenderSpaceLocal)
        s.frame = temp.alignmentRotation;
    else
        s.frame = temp.inverseViewMatrix;
    s.worldScale = Vector3f(temp.particleScale.x, temp.particleScale.z, temp.particleScale.y);

    const bool custom = renderer.useCustomVertexStreams;
    const size_t stride = custom ? renderer.packedStreamBytes : 0;
    ParticleCustomRecords records(custom ? count : 0, stride);
    uint8_t* streamSlots[kParticleMaxVertexStreams] = {};
    // Must run before the particle loop: it fills the values shared by a particle's vertices and
    // sets the slots, and a null slot is how the loop knows a stream is absent.
    if (custom)
        BuildCustomData(renderer.activeVertexStreams, records.data(), stride, k3D, temp, particles, particlesTemp,
                        streamSlots);
    const bool hasNormal = streamSlots[kParticleVertexStreamNormal] != nullptr;
    const bool hasColour = streamSlots[kParticleVertexStreamColor] != nullptr;
    const bool hasTangent = streamSlots[kParticleVertexStreamTangent] != nullptr;
    const size_t recordFloats = stride / 4;
    // A stream's place in particle i's record.
    auto place = [&](uint8_t kind, uint32_t i) -> float* {
        return streamSlots[kind] != nullptr ? reinterpret_cast<float*>(streamSlots[kind] + size_t(i) * stride)
                                            : nullptr;
    };
    const bool flips = (temp.sheetInfo & (1u << 31)) != 0;
    const UVModule& uvModule = modules.uv;
    // Output is written in whole groups of four particles, so 5 particles fill 8 slots and 32
    // vertices. The vertex buffer must have room for this rounded count.
    const size_t slots = (count + 3) & ~size_t(3);
    for (size_t slot = 0; slot < slots; ++slot)
    {
        // The padding slots of the last group repeat the last particle (the sort pads the same way).
        const uint32_t index = particlesTemp.sortData != nullptr ? particlesTemp.sortData[slot].index
                                                                 : uint32_t(std::min(slot, count - 1));
        Particle p;
        Gather(s, index, k3D, p);
        Corners corners;
        BuildCorners<kMode, kPivot, k3D, kSpace>(s, p, corners);
        CornerUVs uvs;
        AnimateUVs(s, p, custom, uvs);
        int table[4] = {0, 1, 2, 3};
        if (flips)
        {
            // The draws depend only on the seed, so a particle keeps its flips for as long as its
            // seed stays the same; the different constants give u and v separate draws.
            const bool flipU = uvModule.flipU > FlipRandom(p.seed, 0x1B0C434Au, 0x294FB5C7u);
            const bool flipV = uvModule.flipV > FlipRandom(p.seed, 0x1C2C4FF9u, 0x00D4CB82u);
            // Each row says whose UV a corner takes. A u flip alone selects row 1, so corner 0
            // reads the UV of corner 1; row 2 swaps top and bottom, and row 3 swaps opposite
            // corners.
            static const int kTables[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}};
            std::memcpy(table, kTables[(flipU ? 1 : 0) | (flipV ? 2 : 0)], sizeof(table));
        }
        const Vector3f n0 = Unit(corners.d0), n1 = Unit(corners.d1);
        const Vector3f normals[4] = {
            temp.normalFlat + n0 * temp.normalCornerWeight, temp.normalFlat + n1 * temp.normalCornerWeight,
            temp.normalFlat - n0 * temp.normalCornerWeight, temp.normalFlat - n1 * temp.normalCornerWeight};
        const ColorRGBA32 colour = particlesTemp.colors != nullptr && index < particlesTemp.count
                                       ? particlesTemp.colors[index]
                                       : ColorRGBA32();
        if (!custom)
        {
            for (int c = 0; c < 4; ++c)
            {
                out = Put3(out, corners.p[c]);
                out = Put3(out, normals[c]);
                out = PutColour(out, colour);
                out[0] = uvs.uv[table[c]][0], out[1] = uvs.uv[table[c]][1];
                out += 2;
            }
            continue;
        }
        const Vector3f worldVelocity = Mul3(temp.particleToWorld, p.velocity);
        // These values go into the particle's record, not into the vertex, so they have to be in
        // place before the corner loop copies that record four times.
        if (float* centre = place(kParticleVertexStreamCenter, index))
            Put3(centre, p.centre);
        if (float* velocity = place(kParticleVertexStreamVelocity, index))
            Put3(velocity, worldVelocity);
        if (float* speed = place(kParticleVertexStreamSpeed, index))
            *speed = Magnitude(worldVelocity);
        float* uv0 = place(kParticleVertexStreamTexCoord0, index);
        float* uv1 = place(kParticleVertexStreamTexCoord1, index);
        float* corner = place(kParticleVertexStreamVertexIndex, index);
        const float* record =
            recordFloats != 0 ? reinterpret_cast<const float*>(records.data() + index * stride) : nullptr;
        const Vector3f tangent = Unit(corners.p[1] - corners.p[0]);
        for (int c = 0; c < 4; ++c)
        {
            // Vertex order is position, normal, colour, packed record, tangent, with absent
            // streams leaving no gap. The UVs and the corner number are rewritten in the record
            // for each corner, so those writes must stay ahead of the memcpy.
            out = Put3(out, corners.p[c]);
            if (hasNormal)
                out = Put3(out, normals[c]);
            if (hasColour)
                out = PutColour(out, colour);
            if (uv0 != nullptr)
                uv0[0] = uvs.uv[table[c]][0], uv0[1] = uvs.uv[table[c]][1];
            if (uv1 != nullptr)
                uv1[0] = uvs.next[table[c]][0], uv1[1] = uvs.next[table[c]][1];
            if (corner != nullptr)
                *corner = float(c);
            if (record != nullptr)
                std::memcpy(out, record, sizeof(float) * recordFloats);
            out += recordFloats;
            if (hasTangent)
            {
                out = Put3(out, tangent);
                *out++ = -1.0f;
            }
        }
    }
}

typedef void GenerateFunction(float*, const ParticleSystemTempData&, const ParticleSystemRendererData&,
                              const ParticleSystemModules&, const ParticleSystemParticles&,
                              const ParticleSystemParticlesTempData&);

template <bool kPivot> GenerateFunction* Choose(int mode, bool rotation3D, int space)
{
    // Only the billboard mode has variants for 3D rotation and alignment. The other modes ignore
    // both arguments, which saves instantiating copies that would not differ.
    switch (mode)
    {
    case kParticleRenderModeStretched:
        return &Generate<kParticleRenderModeStretched, kPivot, false, 0>;
    case kParticleRenderModeHorizontalBillboard:
        return &Generate<kParticleRenderModeHorizontalBillboard, kPivot, false, 0>;
    case kParticleRenderModeVerticalBillboard:
        return &Generate<kParticleRenderModeVerticalBillboard, kPivot, false, 0>;
    default:
        break;
    }
    if (space == kParticleRenderSpaceFacing)
        return rotation3D ? &Generate<0, kPivot, true, kParticleRenderSpaceFacing>
                          : &Generate<0, kPivot, false, kParticleRenderSpaceFacing>;
    if (space == kParticleRenderSpaceVelocity)
        return rotation3D ? &Generate<0, kPivot, true, kParticleRenderSpaceVelocity>
                          : &Generate<0, kPivot, false, kParticleRenderSpaceVelocity>;
    return rotation3D ? &Generate<0, kPivot, true, 0> : &Generate<0, kPivot, false, 0>;
}
} // namespace particle_billboard_detail

void GenerateParticleGeometry(float* vertices, const ParticleSystemTempData& tempData,
                              const ParticleSystemRendererData& rendererData, const ParticleSystemModules& modules,
                              const ParticleSystemParticles& particles,
                              const ParticleSystemParticlesTempData& particlesTemp)
{
    using namespace particle_billboard_detail;
    // Generate writes a position for every vertex without asking, so a layout without one would
    // not match its output. Such a layout gets zeroed vertices over the padded particle count
    // instead.
    if (ParticleLayoutLacksPosition(rendererData))
    {
        std::memset(vertices, 0, ((particles.array_size() + 3) & ~size_t(3)) * 4 * rendererData.vertexStride);
        return;
    }
    // More than a test for a pivot: 3D sizes and sprite sheets also need this path, because the
    // other one forces height to equal width.
    const bool pivot = SqrMagnitude(rendererData.pivot) > 1e-5f || particles.uses3DSize ||
                       (modules.uv.GetEnabled() && modules.uv.mode == 1);
    const int mode = rendererData.renderMode;
    const bool rotation3D = mode == kParticleRenderModeBillboard && particles.uses3DRotation;
    const int alignment = rendererData.renderAlignment;
    // World, local and view alignment all become 0 here; Generate tells them apart again through
    // renderAlignment when it picks the frame matrix.
    const int space = mode == kParticleRenderModeBillboard &&
                              (alignment == kParticleRenderSpaceFacing || alignment == kParticleRenderSpaceVelocity)
                          ? alignment
                          : 0;
    GenerateFunction* generate = pivot ? Choose<true>(mode, rotation3D, space) : Choose<false>(mode, rotation3D, space);
    generate(vertices, tempData, rendererData, modules, particles, particlesTemp);
}
