// Mesh particles: one transformed copy of the chosen mesh per particle, with its
// indices shifted to the copy, in the fixed mesh layout (position, normal,
// colour, texture coordinates, tangent).
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Copies whole triangles and adds baseVertex to each index, so a copy of the mesh refers to its
// own vertices. With baseVertex 24, source indices 0, 1, 2 become 24, 25, 26. The sum is made in
// 32 bits and then narrowed, so it has to fit Destination. The returned pointer lies indexCount
// elements further on, where the next copy starts.
template <class Destination, class Source>
Destination* WriteParticleMeshIndices(Destination* destination, const Source* source, uint32_t indexCount,
                                      uint32_t baseVertex)
{
    if (indexCount >= 3)
        for (uint32_t i = 0; i + 2 < indexCount; i += 3)
            for (uint32_t k = 0; k < 3; ++k)
                destination[i + k] = Destination(uint32_t(source[i + k]) + baseVertex);
    return destination + indexCount;
}

// The template body lives in this source file, so the four pairs of index width are instantiated
// here for callers elsewhere to link against.
template uint32_t* WriteParticleMeshIndices<uint32_t, uint32_t>(uint32_t*, const uint32_t*, uint32_t, uint32_t);
template uint16_t* WriteParticleMeshIndices<uint16_t, uint32_t>(uint16_t*, const uint32_t*, uint32_t, uint32_t);
template uint32_t* WriteParticleMeshIndices<uint32_t, uint16_t>(uint32_t*, const uint16_t*, uint32_t, uint32_t);
template uint16_t* WriteParticleMeshIndices<uint16_t, uint16_t>(uint16_t*, const uint16_t*, uint32_t, uint32_t);

namespace particle_mesh_geometry_detail
{
// Added to a particle's random seed before the mesh is drawn, so the choice depends on the seed
// and not on draw order. Changing it reshuffles which particle shows which mesh.
const uint32_t kMeshChoiceId = 0xBC524E5Fu;

// Normalises v, or returns the fallback when the length is 1e-5 or less, which avoids dividing by
// almost zero. A NaN length fails the comparison too and gives the fallback.
Vector3f Unit(const Vector3f& v, const Vector3f& fallback)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : fallback;
}

// Builds a rotation from three axes. Starting from identity leaves the translation at zero and the
// last row at 0, 0, 0, 1; DrawMeshParticles fills in the translation later.
void SetColumns(Matrix4x4f& m, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    m = Matrix4x4f::identity;
    for (int row = 0; row < 3; ++row)
    {
        m.Get(row, 0) = x[row];
        m.Get(row, 1) = y[row];
        m.Get(row, 2) = z[row];
    }
}

// One mesh vertex channel, or a constant read with zero stride when the mesh lacks it.
template <class T> struct Channel
{
    const uint8_t* data;
    // In bytes. Zero makes every index read the same element, and the texture coordinate setup
    // also takes zero to mean that the mesh lacks the channel.
    int stride;
    const T& operator[](uint32_t v) const { return *reinterpret_cast<const T*>(data + size_t(v) * size_t(stride)); }
};

// The channel keeps the address of the fallback, not a copy, so the fallback must outlive the
// channel. Passing a temporary would leave a dangling pointer.
template <class T> Channel<T> MakeChannel(const VertexData& vertices, ShaderChannel channel, const T& fallback)
{
    StrideIterator<T> it = vertices.MakeStrideIterator<T>(channel, 0);
    if (it.GetPointer() == nullptr)
        return Channel<T>{reinterpret_cast<const uint8_t*>(&fallback), 0};
    return Channel<T>{static_cast<const uint8_t*>(it.GetPointer()), it.GetStride()};
}

// Multiplies two colour bytes without a division. Adding one to the mesh value makes 255 neutral:
// 256 * 200 >> 8 is 200. A mesh value of 128 gives 129 * 200 >> 8, which is 100, and a mesh value
// of 0 gives 0.
inline uint8_t Modulate(uint8_t mesh, uint8_t particle)
{
    return uint8_t(((uint32_t(mesh) + 1u) * uint32_t(particle)) >> 8);
}
} // namespace particle_mesh_geometry_detail

// Writes one particle's copy of the mesh at the cursor and leaves the cursor behind the last
// vertex. Each vertex is laid out as position, normal, colour, then either the texture coordinate
// sets or the particle's custom record, then tangent, with absent streams taking no space. m
// carries rotation, scale and translation, while n carries rotation alone. kAnimate compiles the
// sheet animation in or out.
template <bool kAnimate>
void TransformParticleMeshAnimatedUVs(const ParticleMeshData& mesh, int particleIndex,
                                      const ParticleSystemTempData& temp,
                                      const ParticleSystemParticlesTempData& particlesTemp, ColorRGBA32 colour,
                                      const ParticleSystemRendererData& renderer, const ParticleSystemModules& modules,
                                      const Matrix4x4f& m, const Matrix3x3f& n, const Vector3f& pivot,
                                      const ParticleSystemParticles& particles, uint64_t recordSize,
                                      uint8_t* const* slots, float** cursorInOut)
{
    using namespace particle_mesh_geometry_detail;
    const VertexData& vertices = mesh.meshData->m_VertexData;
    const uint32_t count = vertices.GetVertexCount();
    // Static because the channels below hold the addresses of these constants for as long as they
    // are read.
    static const Vector3f kZero3(0.0f, 0.0f, 0.0f);
    static const Vector4f kZero4(0.0f, 0.0f, 0.0f, 0.0f);
    // White is the neutral value of Modulate, so a mesh without vertex colours takes the particle
    // colour unchanged.
    static const ColorRGBA32 kWhite(255, 255, 255, 255);
    static const float kZero2[2] = {0.0f, 0.0f};
    const Channel<Vector3f> position = MakeChannel(vertices, kShaderChannelVertex, kZero3);
    const Channel<Vector3f> normal = MakeChannel(vertices, kShaderChannelNormal, kZero3);
    const Channel<Vector4f> tangent = MakeChannel(vertices, kShaderChannelTangent, kZero4);
    const Channel<ColorRGBA32> colours = MakeChannel(vertices, kShaderChannelColor, kWhite);
    Channel<float> uv[4];
    for (int j = 0; j < 4; ++j)
    {
        // The channel is typed as a single float, and the second coordinate is read from the float
        // behind it. A mesh with sets 0 and 2 makes set 1 read set 0 and set 3 read set 2.
        uv[j] = MakeChannel(vertices, ShaderChannel(kShaderChannelTexCoord0 + j), kZero2[0]);
        // A missing set reads the nearest lower set the mesh has.
        if (uv[j].stride == 0 && j > 0)
            uv[j] = uv[j - 1];
        else if (uv[j].stride == 0)
            uv[j].data = reinterpret_cast<const uint8_t*>(kZero2);
    }
    // Custom mode also needs the position slot, because the particle's record is located from it.
    const bool custom = renderer.useCustomVertexStreams && slots[kParticleVertexStreamPosition] != nullptr;
    const size_t stride = size_t(recordSize);
    // Finds a stream's field inside this particle's record, or null when the stream is not in the
    // layout. Writing through the result changes the record, so it has to happen before the record
    // is copied into a vertex.
    auto place = [&](int kind) -> float*
    {
        return custom && slots[kind] != nullptr ? reinterpret_cast<float*>(slots[kind] + size_t(particleIndex) * stride)
                                                : nullptr;
    };
    // These three tests use the slots as presence flags, in the fixed layout as well as in the
    // custom one.
    const bool hasNormal = slots[kParticleVertexStreamNormal] != nullptr;
    const bool hasColour = slots[kParticleVertexStreamColor] != nullptr;
    const bool hasTangent = slots[kParticleVertexStreamTangent] != nullptr;
    // Four is the size of the uv, uvPlace and animated arrays, so a larger stream count must not
    // get through.
    const uint32_t sets = std::min<uint32_t>(renderer.uvStreamCount, 4u);
    const float* record =
        custom ? reinterpret_cast<const float*>(slots[kParticleVertexStreamPosition] + size_t(particleIndex) * stride)
               : nullptr;
    // The record is copied as floats, hence the byte size divided by four.
    const size_t recordFloats = custom ? renderer.packedStreamBytes / 4u : 0u;
    if (custom)
    {
        const size_t i = size_t(particleIndex);
        Vector3f velocity(particles.velocity.x[i] + particles.animatedVelocity.x[i],
                          particles.velocity.y[i] + particles.animatedVelocity.y[i],
                          particles.velocity.z[i] + particles.animatedVelocity.z[i]);
        // The modifier scales the sum of both velocities, so the speed written below already
        // includes it.
        if (particles.usesSpeedModifier)
            velocity = velocity * particles.speedModifier[i];
        velocity = n.MultiplyVector3(velocity);
        // The translation column of m is the particle's world position. DrawMeshParticles scales
        // the first three columns only, so the size has not changed it.
        if (float* centre = place(kParticleVertexStreamCenter))
            centre[0] = m.Get(0, 3), centre[1] = m.Get(1, 3), centre[2] = m.Get(2, 3);
        if (float* v = place(kParticleVertexStreamVelocity))
            v[0] = velocity.x, v[1] = velocity.y, v[2] = velocity.z;
        if (float* speed = place(kParticleVertexStreamSpeed))
            *speed = Magnitude(velocity);
    }
    // Looked up once per particle, since all vertices of the copy reuse the same record. An entry
    // stays null when the layout has no such set.
    float* uvPlace[4] = {nullptr, nullptr, nullptr, nullptr};
    for (uint32_t j = 0; j < sets; ++j)
        uvPlace[j] = place(kParticleVertexStreamTexCoord0 + int(j));
    float* vertexIndex = place(kParticleVertexStreamVertexIndex);

    // The frame rectangles of the animated sets: the current frame for set 0, the next for the others.
    float rect[2][4] = {{0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
    bool animated[4] = {false, false, false, false};
    float f = 0.0f;
    if constexpr (kAnimate)
    {
        // sheetInfo is packed: the low 12 bits hold the tiles per row, bits 24 to 29 the mask of
        // animated sets, and bit 30 the switch that DrawMeshParticles tests.
        const uint32_t mask = (temp.sheetInfo >> 24) & 0x3Fu;
        // The frame position with its fraction. With 16 frames and a stored value of 0.35 it is
        // 5.6: frame 5 is current, frame 6 is next and the blend is 0.6.
        f = temp.frameCount * particlesTemp.uvFrames[particleIndex];
        // At least one, because the column and row below divide by it.
        const int tilesX = std::max(1, int(temp.sheetInfo & 0xFFFu));
        const UVModule& sheet = modules.uv;
        const bool sprites = sheet.mode == 1 && !sheet.spriteRects.empty();
        for (int k = 0; k < 2; ++k)
        {
            const int frame = int(std::trunc(f)) + k;
            if (sprites)
            {
                // Limits the frame to both the frame count and the sprites present. On the last
                // sprite the next frame is therefore that same sprite again.
                const int last = std::max(0, std::min(int(temp.frameCount), int(sheet.spriteRects.size())) - 1);
                const Vector4f& r = sheet.spriteRects[size_t(std::max(0, std::min(frame, last)))].uvRect;
                // A rectangle is stored as width, height, left, bottom, so applying it is one
                // multiply and one add per coordinate.
                rect[k][0] = r.z - r.x, rect[k][1] = r.w - r.y, rect[k][2] = r.x, rect[k][3] = r.y;
            }
            else
            {
                // Frames run along a row and then down. In a 4 by 4 sheet frame 5 is column 1, row
                // 1, with its left edge at 0.25 and its bottom at 1 - 0.25 - 0.25 = 0.5, since
                // rows count from the top while v grows upwards.
                const int column = frame % tilesX, row = frame / tilesX;
                rect[k][0] = temp.invTilesX, rect[k][1] = temp.invTilesY;
                rect[k][2] = temp.invTilesX * float(column);
                rect[k][3] = 1.0f - temp.invTilesY - temp.invTilesY * float(row);
            }
        }
        for (uint32_t j = 0; j < sets; ++j)
            animated[j] = (mask & (1u << j)) != 0;
    }
    float* cursor = *cursorInOut;
    for (uint32_t v = 0; v < count; ++v)
    {
        // The pivot shifts the vertex in mesh space, before m scales, turns and moves it.
        const Vector3f p = m.MultiplyPoint3(position[v] + pivot);
        cursor[0] = p.x, cursor[1] = p.y, cursor[2] = p.z;
        cursor += 3;
        if (hasNormal)
        {
            // n has no scale in it, so a small or large particle keeps the length of the mesh
            // normals.
            const Vector3f nv = n.MultiplyVector3(normal[v]);
            cursor[0] = nv.x, cursor[1] = nv.y, cursor[2] = nv.z;
            cursor += 3;
        }
        if (hasColour)
        {
            const ColorRGBA32 c = colours[v];
            const ColorRGBA32 out(Modulate(c.r, colour.r), Modulate(c.g, colour.g), Modulate(c.b, colour.b),
                                  Modulate(c.a, colour.a));
            // The four colour bytes take the place of one float. Copying the bits keeps them
            // intact, where assigning a number would convert them.
            std::memcpy(cursor, &out, sizeof(out));
            cursor += 1;
        }
        for (uint32_t j = 0; j < sets; ++j)
        {
            const float* source = &uv[j][v];
            float u = source[0], w = source[1];
            if (animated[j])
            {
                // Set 0 shows the current frame and the higher sets the next one, so a shader can
                // blend between the two.
                const float* r = rect[j == 0 ? 0 : 1];
                // In frame 5 of the 4 by 4 sheet, a mesh coordinate of 0.5 becomes 0.25 + 0.25 *
                // 0.5 = 0.375.
                u = r[2] + r[0] * u;
                w = r[3] + r[1] * w;
            }
            if (custom)
            {
                // In custom mode the coordinates go into the record and reach the vertex with the
                // copy below. A set without a place in the record is dropped.
                if (uvPlace[j] != nullptr)
                    uvPlace[j][0] = u, uvPlace[j][1] = w;
                continue;
            }
            cursor[0] = u, cursor[1] = w;
            cursor += 2;
            // The fixed layout has two extra floats behind the second set: the blend fraction and
            // the full frame position, 0.6 and 5.6 in the example above. They are written as zeros
            // without animation, because the vertex size must not change.
            if (j == 1)
            {
                cursor[0] = animated[j] ? f - std::trunc(f) : 0.0f;
                cursor[1] = animated[j] ? f : 0.0f;
                cursor += 2;
            }
        }
        if (custom)
        {
            // The index is that within the mesh, so it restarts at 0 for each particle.
            if (vertexIndex != nullptr)
                *vertexIndex = float(v);
            // Has to follow the coordinate and index writes of this vertex, because the next
            // vertex overwrites the same fields.
            std::memcpy(cursor, record, sizeof(float) * recordFloats);
            cursor += recordFloats;
        }
        if (hasTangent)
        {
            // Only the direction is rotated. The fourth component, the handedness sign of the
            // bitangent, passes through unchanged.
            const Vector4f& t = tangent[v];
            const Vector3f tv = n.MultiplyVector3(Vector3f(t.x, t.y, t.z));
            cursor[0] = tv.x, cursor[1] = tv.y, cursor[2] = tv.z, cursor[3] = t.w;
            cursor += 4;
        }
    }
    *cursorInOut = cursor;
}

// As with the index writer, both variants are instantiated here because the body is not in a
// header.
template void TransformParticleMeshAnimatedUVs<true>(const ParticleMeshData&, int, const ParticleSystemTempData&,
                                                     const ParticleSystemParticlesTempData&, ColorRGBA32,
                                                     const ParticleSystemRendererData&, const ParticleSystemModules&,
                                                     const Matrix4x4f&, const Matrix3x3f&, const Vector3f&,
                                                     const ParticleSystemParticles&, uint64_t, uint8_t* const*,
                                                     float**);
template void TransformParticleMeshAnimatedUVs<false>(const ParticleMeshData&, int, const ParticleSystemTempData&,
                                                      const ParticleSystemParticlesTempData&, ColorRGBA32,
                                                      const ParticleSystemRendererData&, const ParticleSystemModules&,
                                                      const Matrix4x4f&, const Matrix3x3f&, const Vector3f&,
                                                      const ParticleSystemParticles&, uint64_t, uint8_t* const*,
                                                      float**);

// Walks the particles in draw order, builds a matrix for each, picks its mesh and appends the
// transformed vertices and shifted indices. The buffers must hold the vertex and index totals
// given in meshData. Vertices and indices advance together, so the copies lie one behind the other
// without gaps.
void DrawMeshParticles(const ParticleSystemTempMeshData& meshData, const ParticleSystemTempData& tempData,
                       const ParticleSystemParticles& particles, const ParticleSystemParticlesTempData& particlesTemp,
                       const ParticleSystemRendererData& rendererData, const ParticleSystemModules& modules,
                       void* vertices, void* indices)
{
    using namespace particle_mesh_geometry_detail;
    const size_t count = particles.array_size();
    if (count == 0 || meshData.meshCount < 1)
        return;
    if (ParticleLayoutLacksPosition(rendererData))
    {
        // Without a position there is nothing to place. With every index zero, all triangles
        // collapse to vertex 0 and draw nothing, where untouched memory would hold random indices.
        std::memset(vertices, 0, size_t(meshData.vertexCount) * rendererData.vertexStride);
        std::memset(indices, 0, size_t(meshData.indexCount) * (meshData.indexFormat == 1 ? 4u : 2u));
        return;
    }
    // The records are built once for all particles; each copy only copies its own.
    const bool custom = rendererData.useCustomVertexStreams;
    const size_t recordSize = custom ? rendererData.packedStreamBytes : 1;
    ParticleCustomRecords records(custom ? count : 0, recordSize);
    uint8_t* slots[kParticleMaxVertexStreams] = {};
    // The custom path fills the records and points each slot at its stream. In the fixed layout
    // the slots merely mark which streams exist, and nothing is read through them.
    if (custom)
        BuildCustomData(rendererData.activeVertexStreams, records.data(), recordSize, particles.uses3DRotation,
                        tempData, particles, particlesTemp, slots);
    else
        for (int e = 0;
             e < kParticleMaxVertexStreams && rendererData.activeVertexStreams[e] != kParticleVertexStreamEnd; ++e)
            if (rendererData.activeVertexStreams[e] <= kParticleVertexStreamColor)
                slots[rendererData.activeVertexStreams[e]] = records.data();
    // Needs both the switch in sheetInfo and the frame array, which is null when the temporary
    // data was made without frames.
    const bool animate = (tempData.sheetInfo & (1u << 30)) != 0 && particlesTemp.uvFrames != nullptr;
    Matrix4x4f alignment = Matrix4x4f::identity;
    // Local, world and view alignment are the same for all particles and are settled here once.
    // Facing and velocity alignment depend on the particle and replace the matrix inside the loop.
    const int space = rendererData.renderAlignment;
    if (space == kParticleRenderSpaceLocal)
        alignment = tempData.alignmentRotation;
    else if (space != kParticleRenderSpaceWorld && space != kParticleRenderSpaceFacing &&
             space != kParticleRenderSpaceVelocity)
    {
        // The camera's x and y kept, its z reversed.
        const Matrix4x4f& v = tempData.inverseViewMatrix;
        SetColumns(alignment, Vector3f(v.Get(0, 0), v.Get(1, 0), v.Get(2, 0)),
                   Vector3f(v.Get(0, 1), v.Get(1, 1), v.Get(2, 1)), Vector3f(-v.Get(0, 2), -v.Get(1, 2), -v.Get(2, 2)));
    }
    // The running vertex total has to stay below this. With 16-bit indices and a 24-vertex mesh,
    // 2730 copies reach 65520 and fit, while one more would make 65544. The totals are 64-bit so
    // that the test itself cannot wrap.
    const uint64_t limit = GetGraphicsCaps().m_Has32BitIndexBuffer ? 0xFFFFFFFFull : 0xFFFFull;
    // Read only by the three-axis rotation branch below, which then flips the sign of all three
    // angles.
    const bool negate = modules.shape.GetEnabled() && modules.shape.alignToDirection;
    const Vector3f& scale = tempData.particleScale;
    float* cursor = static_cast<float*>(vertices);
    uint8_t* indexCursor = static_cast<uint8_t*>(indices);
    uint64_t base = 0, written = 0;
    const Matrix4x4f& invView = tempData.inverseViewMatrix;
    for (size_t slot = 0; slot < count; ++slot)
    {
        // slot is the place in draw order and i the particle's place in the arrays. All particle
        // data, the records included, must be read with i.
        const uint32_t i = particlesTemp.sortData != nullptr ? particlesTemp.sortData[slot].index : uint32_t(slot);
        const Vector3f position(particles.position.x[i], particles.position.y[i], particles.position.z[i]);
        const Vector3f world = tempData.particleToWorld.MultiplyPoint3(position);
        const ParticleChannel3& sizes = particles.usesCurrentSize ? particles.currentSize : particles.size;
        // Without three-axis sizes the x size serves all axes, so the y and z arrays are not
        // touched.
        Vector3f size(sizes.x[i], particles.uses3DSize ? sizes.y[i] : sizes.x[i],
                      particles.uses3DSize ? sizes.z[i] : sizes.x[i]);
        // An expired particle is shrunk to a point instead of being skipped, so it still takes up
        // its reserved vertices and indices. Written as a negated test, the condition also catches
        // a NaN age.
        if (!(particles.agePercent[i] < 100.0f))
            size = Vector3f(0.0f, 0.0f, 0.0f);
        const ColorRGBA32 colour = particlesTemp.colors != nullptr ? particlesTemp.colors[i] : ColorRGBA32();
        // The renderer's pivot has its axes exchanged here: its y moves the mesh along z, and its
        // z moves the mesh along negative y.
        const Vector3f pivot(rendererData.pivot.x * size.x, -rendererData.pivot.z * size.y,
                             rendererData.pivot.y * size.z);
        Matrix4x4f orientation = alignment;
        if (space == kParticleRenderSpaceFacing || space == kParticleRenderSpaceVelocity)
        {
            Vector3f f, r;
            if (space == kParticleRenderSpaceFacing)
            {
                // Forward points from the camera to the particle. A particle exactly at the camera
                // has no such direction and gets the z axis.
                f = Unit(world - invView.GetPosition(), Vector3f(0.0f, 0.0f, 1.0f));
                r = Unit(Cross(Vector3f(invView.Get(0, 1), invView.Get(1, 1), invView.Get(2, 1)), f),
                         Vector3f(1.0f, 0.0f, 0.0f));
            }
            else
            {
                const Vector3f velocity(particles.velocity.x[i] + particles.animatedVelocity.x[i],
                                        particles.velocity.y[i] + particles.animatedVelocity.y[i],
                                        particles.velocity.z[i] + particles.animatedVelocity.z[i]);
                // The velocity is transformed as a direction, without translation. A particle at
                // rest faces along z.
                f = Unit(tempData.particleToWorld.MultiplyVector3(velocity), Vector3f(0.0f, 0.0f, 1.0f));
                // The cross product vanishes for vertical movement, and the x axis steps in. For
                // forward (0, 1, 0) this gives right (1, 0, 0) and up (0, 0, -1), still a full set
                // of perpendicular axes.
                r = Unit(Cross(Vector3f(0.0f, 1.0f, 0.0f), f), Vector3f(1.0f, 0.0f, 0.0f));
            }
            SetColumns(orientation, r, Cross(f, r), f);
        }
        Quaternionf q;
        if (particles.uses3DRotation)
        {
            Vector3f euler(particles.rotation.x[i], particles.rotation.y[i], particles.rotation.z[i]);
            if (negate)
                euler = -euler;
            q = EulerToQuaternion(euler, math::kOrderZXY);
        }
        else
        {
            // With a single angle the mesh turns about y, unless the particles carry an axis of
            // their own. An axis of almost zero length falls back to y as well.
            Vector3f axis(0.0f, 1.0f, 0.0f);
            if (particles.usesAxisOfRotation)
                axis = Unit(Vector3f(particles.axisOfRotation.x[i], particles.axisOfRotation.y[i],
                                     particles.axisOfRotation.z[i]),
                            Vector3f(0.0f, 1.0f, 0.0f));
            // A quaternion holds the sine and cosine of half the angle. A turn of pi about y gives
            // (0, 1, 0, 0).
            const float half = particles.rotation.z[i] * 0.5f;
            q = Quaternionf(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half));
        }
        Matrix4x4f rotation;
        QuaternionToMatrix(q, rotation);
        // The particle's own rotation is applied first, within the frame set by the alignment.
        Matrix4x4f m = orientation;
        m *= rotation;
        m.Get(0, 3) = world.x, m.Get(1, 3) = world.y, m.Get(2, 3) = world.z;
        // Taken before the scaling below. If it came after, particle size would leak into normals,
        // tangents and the custom velocity.
        const Matrix3x3f n(m);
        const float axisScale[3] = {size.x * scale.x, size.y * scale.y, size.z * scale.z};
        // Scaling whole columns stretches the mesh along its own axes before it is turned. The
        // fourth column is left out, so the position stays put.
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row)
                m.Get(row, c) *= axisScale[c];

        int k = 0;
        if (meshData.meshCount > 1)
        {
            // Each mesh owns an equal part of the range from 0 to 1. With three meshes, 0.5 falls
            // between 0.333 and 0.667 and picks mesh 1. A value on a border goes to the lower
            // mesh, because the search stops at the first match, and mesh 0 stays chosen if
            // nothing matches.
            const float u = GenerateRandom(particles.randomSeed[i] + kMeshChoiceId);
            for (int b = 0; b < meshData.meshCount; ++b)
                if (float(b) / float(meshData.meshCount) <= u && u <= float(b + 1) / float(meshData.meshCount))
                {
                    k = b;
                    break;
                }
        }
        const ParticleMeshData& mesh = meshData.meshes[k];
        const uint32_t meshVertices = mesh.meshData->m_VertexData.GetVertexCount();
        // Stop at the device limit and, with several meshes chosen in draw order, at the reserved totals.
        if (base + meshVertices >= limit || base + meshVertices > meshData.vertexCount ||
            written + uint64_t(mesh.indexCount) > meshData.indexCount)
            break;
        // The choice is made here, once per particle, so the variant without animation has no
        // frame work to do.
        if (animate)
            TransformParticleMeshAnimatedUVs<true>(mesh, int(i), tempData, particlesTemp, colour, rendererData, modules,
                                                   m, n, pivot, particles, recordSize, slots, &cursor);
        else
            TransformParticleMeshAnimatedUVs<false>(mesh, int(i), tempData, particlesTemp, colour, rendererData,
                                                    modules, m, n, pivot, particles, recordSize, slots, &cursor);
        // Cannot lose bits, since the check above keeps the total below a limit that fits 32 bits.
        const uint32_t b = uint32_t(base);
        // Output and source widths are independent, because the chosen meshes may differ in index
        // format while the output has a single one. A format of 1 means 32-bit indices.
        if (meshData.indexFormat == 1)
            indexCursor = reinterpret_cast<uint8_t*>(
                mesh.indexFormat == 1
                    ? WriteParticleMeshIndices(reinterpret_cast<uint32_t*>(indexCursor),
                                               static_cast<const uint32_t*>(mesh.indices), uint32_t(mesh.indexCount), b)
                    : WriteParticleMeshIndices(reinterpret_cast<uint32_t*>(indexCursor),
                                               static_cast<const uint16_t*>(mesh.indices), uint32_t(mesh.indexCount),
                                               b));
        else
            indexCursor = reinterpret_cast<uint8_t*>(
                mesh.indexFormat == 1
                    ? WriteParticleMeshIndices(reinterpret_cast<uint16_t*>(indexCursor),
                                               static_cast<const uint32_t*>(mesh.indices), uint32_t(mesh.indexCount), b)
                    : WriteParticleMeshIndices(reinterpret_cast<uint16_t*>(indexCursor),
                                               static_cast<const uint16_t*>(mesh.indices), uint32_t(mesh.indexCount),
                                               b));
        // Advanced after the indices are written, because they need the first vertex of this copy.
        base += meshVertices;
        written += uint64_t(mesh.indexCount);
    }
}
