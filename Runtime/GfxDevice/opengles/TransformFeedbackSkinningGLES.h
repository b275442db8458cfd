#pragma once
// Skinning on OpenGL ES 3 by transform feedback: a generated vertex shader reads the
// bind-pose vertices and their bone indices and weights, multiplies them by the pose's
// bone matrices and writes the skinned vertices straight into the destination buffer,
// with rasterisation off.
//
//   GPUSkinPoseBuffer* pose = device.CreateGPUSkinPoseBuffer();   // null without support
//   device.UpdateSkinPoseBuffer(pose, info);                     // takes the info
//   device.SkinOnGPU(source, boneWeights, pose, destination, vertexCount, 4, channels, true);
//
// Bone matrices reach the shader as plain uniforms, a uniform buffer or a float texture,
// whichever the bone count allows. Programs are made once per combination of bone count,
// bones per vertex, channels and bone method; requests queue until one asks for the flush.
// Device thread only: the program cache and the queue are process-wide, without locks.
#include "Runtime/GfxDevice/GPUSkinning.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DataBufferGLES;
class GfxDeviceGLES;
struct Matrix4x4f;

// How bone matrices reach the skinning shader: 12 floats per bone, the first three rows
// of its matrix.
class TFMethod
{
public:
    enum Kind : int32_t
    {
        kUniform = 0,
        kUniformBuffer = 1,
        kTexture = 2
    };
    virtual ~TFMethod() = default;
    virtual float* MapBoneBuffer(size_t floatCount) = 0;
    virtual void UnmapBoneBuffer() = 0;
    virtual void BindForRendering(int location) = 0;
    virtual void DoneRendering() = 0;
    virtual bool IsBoneCountSupported(int boneCount) const = 0;

    int32_t m_Kind;

protected:
    TFMethod(Kind kind, GfxDeviceGLES& device) : m_Kind(kind), m_Device(device) {}
    GfxDeviceGLES& m_Device;
};

class UniformTFMethod : public TFMethod
{
public:
    explicit UniformTFMethod(GfxDeviceGLES& device) : TFMethod(kUniform, device) {}
    float* MapBoneBuffer(size_t floatCount) override;
    void UnmapBoneBuffer() override {}
    void BindForRendering(int location) override;
    void DoneRendering() override {}
    bool IsBoneCountSupported(int boneCount) const override { return IsSupported(boneCount); }
    static bool IsSupported(int boneCount);

    std::vector<float> m_Data;
};

class UniformBufferTFMethod : public TFMethod
{
public:
    explicit UniformBufferTFMethod(GfxDeviceGLES& device) : TFMethod(kUniformBuffer, device) {}
    ~UniformBufferTFMethod() override;
    float* MapBoneBuffer(size_t floatCount) override;
    void UnmapBoneBuffer() override;
    void BindForRendering(int location) override;
    void DoneRendering() override;
    bool IsBoneCountSupported(int boneCount) const override { return IsSupported(m_Device, boneCount); }
    static bool IsSupported(const GfxDeviceGLES& device, int boneCount);

    DataBufferGLES* m_Buffer = nullptr;
};

class TextureTFMethod : public TFMethod
{
public:
    explicit TextureTFMethod(GfxDeviceGLES& device);
    ~TextureTFMethod() override;
    float* MapBoneBuffer(size_t floatCount) override;
    void UnmapBoneBuffer() override;
    void BindForRendering(int location) override;
    void DoneRendering() override;
    bool IsBoneCountSupported(int boneCount) const override;

    std::vector<float> m_Data;
    uint32_t m_Textures[3] = {};
    int32_t m_Current = 0;
    int32_t m_BoneCount = 0;
    int32_t m_TextureHeights[3] = {};
};

class TransformFeedbackSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    explicit TransformFeedbackSkinPoseBuffer(GfxDeviceGLES& device) : m_Device(device) {}
    ~TransformFeedbackSkinPoseBuffer() override { delete m_Method; }
    TransformFeedbackSkinPoseBuffer(const TransformFeedbackSkinPoseBuffer&) = delete;
    TransformFeedbackSkinPoseBuffer& operator=(const TransformFeedbackSkinPoseBuffer&) = delete;

    // Stores the bone count rounded up to a multiple of 8, picks a method that takes it
    // and writes the first min(rounded, boneCount) matrices; the rest keep their contents.
    void Update(const Matrix4x4f* matrices, int boneCount);
    TFMethod* GetMethod() const { return m_Method; }

private:
    GfxDeviceGLES& m_Device;
    TFMethod* m_Method = nullptr;
};

namespace TransformFeedbackSkinning
{
// Whether the device can skin by transform feedback (OpenGL ES 3 or later, the entry points loaded).
bool IsSupported(const GfxDeviceGLES& device);
// The generated shaders' text (`es`: an OpenGL ES device level).
std::string FragmentShaderSource(bool es);
std::string VertexShaderSource(bool es, int boneCount, int bonesPerVertex, ShaderChannelMask channels, int methodKind);
// Queues one skinning; with `flush` runs every queued one, grouped by program. A request
// whose program cannot be built is dropped.
void SkinMesh(GfxDeviceGLES& device, const VertexStreamSource& source, GfxBuffer* boneWeights, GPUSkinPoseBuffer* pose,
              GfxBuffer* destination, int vertexCount, int bonesPerVertex, ShaderChannelMask channels, bool flush);
// Deletes the fragment shader and every cached program (`contextAlive` false: only forgets them).
void CleanupTransformFeedbackShaders(GfxDeviceGLES& device, bool contextAlive = true);
// The device that queued them is going: its buffers go with it.
void DropQueuedOperations();
size_t GetCachedProgramCount();
size_t GetQueuedOperationCount();
} // namespace TransformFeedbackSkinning
