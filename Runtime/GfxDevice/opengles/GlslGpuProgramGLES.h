#pragma once
// The OpenGL ES device's GPU program: one linked GL program built from a GLSL
// blob that holds every stage in one text ("#ifdef VERTEX" ... "#endif" blocks
// around a common part), its parameters read back from the driver, and a
// uniform cache that sends only the values that changed since the last draw.
//
//   CreateGpuProgramOutput output;
//   GpuProgram* program = device.CreateGpuProgram(kShaderGpuProgramGLES3, blob, output);
//   // output.m_Params: the uniforms and samplers; output.m_ShaderChannels: the attributes
//   glsl->ApplyGpuProgramGLES(applyID, *output.m_Params, preparedValues, end);  // into the cache
//   glsl->Bind(applyID, *output.m_Params, 0);            // before a draw: program current, uniforms sent
//
// Programs whose source is prepared for a run-time instancing array size get a
// variant per size on demand; all variants share the cache. Used by the thread
// that owns the GL context.
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstdint>
#include <string>
#include <vector>

class ApiGLES;
class Matrix4x4f;
class ConstantBuffersGLES;
class GfxDeviceGLES;

constexpr int kGLSLImplType = 6;
constexpr int kBuiltinMatrixLocationCount = 6;

// The vertex attribute names the shader compiler emits and the channel each reads.
struct KnownGLSLAttribute
{
    const char* name;
    int channel;
};
extern const KnownGLSLAttribute kKnownGLSLAttributes[18];

struct UniformLocations
{
    std::vector<int32_t> values;
    int32_t builtins[kBuiltinMatrixLocationCount] = {-1, -1, -1, -1, -1, -1};
};

struct ActiveUniformIndices
{
    std::vector<int32_t> values;
    int32_t builtins[kBuiltinMatrixLocationCount] = {-1, -1, -1, -1, -1, -1};
    std::vector<int32_t> samplers;
};

// Default-block values, one 32-bit element per component, stamped with the
// apply id of their last change. Elements start as a quiet NaN so any first
// value differs.
class UniformCacheGLES
{
public:
    struct Uniform
    {
        int32_t m_Name = 0;
        int32_t m_Offset = 0;
        uint32_t m_ChangeID = 0;
    };

    void Create(const std::vector<GpuProgramParameters::ValueParameter>& params, const UniformLocations& locations);
    // Stores `elements` for parameter `index` unless a short value is unchanged.
    void Write(size_t index, const uint32_t* elements, size_t count, uint32_t applyID);
    // Sends every parameter changed at or after `lastSubmitted`.
    void Submit(const ApiGLES& api, uint32_t lastSubmitted,
                const std::vector<GpuProgramParameters::ValueParameter>& params,
                const UniformLocations& locations) const;

    const std::vector<Uniform>& GetUniforms() const { return m_Uniforms; }
    const uint32_t* GetData(size_t index) const { return m_Data.data() + m_Uniforms[index].m_Offset; }
    size_t GetElementCount(size_t index) const { return m_Counts[index]; }

    static constexpr uint32_t kUnsetElement = 0x7FC00000u;
    static constexpr size_t kCompareLimit = 16;

private:
    std::vector<Uniform> m_Uniforms;
    std::vector<uint32_t> m_Counts;
    std::vector<uint32_t> m_Data;
};

class GlslGpuProgramGLES : public GpuProgram
{
public:
    struct GLProgram
    {
        uint32_t m_InstancingArraySize = 0;
        uint32_t m_Program = 0;
        uint32_t m_LastSubmittedApplyID = 0;
        UniformLocations m_Locations;
        // The object-to-world matrix and its inverse as this GL program last
        // received them: uniforms belong to a program, so each one needs its own.
        float m_SentWorld[2][16] = {};
        uint8_t m_SentWorldMask = 0;
    };

    GlslGpuProgramGLES(GfxDeviceGLES& device, const GfxProgramBlob& blob, CreateGpuProgramOutput& output);
    ~GlslGpuProgramGLES() override;

    // Compiles and links one program from five stage sources (empty: no stage).
    // 0 on failure, with the driver's log logged.
    static uint32_t CompileProgram(GfxDeviceGLES& device, const std::string sources[5], int& channelMask);
    // Selects or builds the variant for an instancing array size; true when the current one changed.
    bool SwitchProgram(uint32_t arraySize);
    void SetGpuProgramName(const char* name);
    void Clear();

    // Prepared values into the cache (default block) and the device's constant
    // buffers (no GL call); returns the position after the value blocks.
    const uint8_t* ApplyGpuProgramGLES(uint32_t applyID, const GpuProgramParameters& params, const uint8_t* values,
                                       const uint8_t* end, bool bindConstantBuffers = true);
    // Before a draw: the variant for the size current, and the changed values sent.
    void Bind(uint32_t applyID, const GpuProgramParameters& params, uint32_t instancingArraySize);
    // After Bind: the object-to-world matrix (slot 0) and its inverse (slot 1)
    // to the current variant where it uses them and lacks these values; in a
    // constant buffer they are written there. Returns the uniform uploads made.
    int SubmitWorldMatrices(const GpuProgramParameters& params, const Matrix4x4f& world,
                            const Matrix4x4f& (*inverse)(void*), void* context);
    // The device applied new shaders: the program must be made current again.
    void MarkNeedsUse() { m_ActiveProgram |= 0x80000000u; }

    uint32_t GetGLProgram() const;
    // The clip distances the vertex stage writes (bit i: gl_ClipDistance[i]).
    uint32_t GetClipPlaneMask() const { return m_ClipPlaneMask; }
    // The channels whose attributes the vertex stage binds, in location order; 0 before creation.
    uint32_t GetVertexChannels() const { return m_VertexChannels; }
    bool HasVariants() const { return !m_Programs.empty(); }
    // Hull or domain stage present: draws send patches of GetPatchVertexCount() vertices.
    bool HasTessellation() const { return m_HasStage[3] || m_HasStage[4]; }
    int GetPatchVertexCount() const { return m_PatchVertexCount; }
    // The primitive kind the geometry stage takes; -1 without one.
    int GetGeometryInputTopology() const { return m_GeometryInputTopology; }
    // The GL mode a draw of `topology` uses with this program (patches with
    // tessellation). A topology the geometry stage does not take is logged, once
    // per program; the draw goes ahead, as a strip into a triangle stage is valid.
    uint32_t DrawMode(int topology);
    size_t GetVariantCount() const { return m_Programs.size(); }
    const UniformCacheGLES& GetUniformCache() const { return m_UniformCache; }
    const GLProgram& GetCurrentVariant() const { return m_Programs[m_ActiveProgram & 0x7FFFFFFFu]; }

private:
    bool Create(const std::string& text, int& channelMask);
    const uint8_t* ApplyDefaultBlock(uint32_t applyID, const GpuProgramParameters& params, const uint8_t* values,
                                     const uint8_t* end);
    static void ApplyToConstantBuffer(ConstantBuffersGLES& buffers, int index, const PreparedValue& value);
    void UseCurrent();

    GfxDeviceGLES& m_Device;
    std::vector<GLProgram> m_Programs;
    uint32_t m_ActiveProgram = 0;
    std::string m_Sources[5];
    int64_t m_InsertPositions[5] = {-1, -1, -1, -1, -1};
    bool m_HasInstancingSources = false;
    std::string m_Name;
    ActiveUniformIndices m_ActiveUniforms;
    bool m_HasStage[5] = {};
    int m_GeometryInputTopology = -1;
    int m_PatchVertexCount = 0;
    bool m_TopologyMismatchLogged = false;
    uint32_t m_ClipPlaneMask = 0;
    uint32_t m_VertexChannels = 0;
    UniformCacheGLES m_UniformCache;
};

// Binds every known attribute the vertex source names to consecutive locations;
// false (mask unchanged) when there are more than the device allows.
bool BindVertexProgramAttributes(const ApiGLES& api, const std::string& vertexSource, uint32_t program,
                                 int& channelMask, int maxAttributes);
// Header: leading white space, "#" and "//" lines and "/* */" comments.
void SplitSourceIntoHeaderAndProgram(const std::string& text, std::string& header, std::string& program);
// The clip distances a vertex source writes: bit i for each "gl_ClipDistance[i]".
uint32_t FindClipPlaneMask(const std::string& vertexSource);
// Adds the default float precision a fragment source lacks.
std::string AddFragmentPrecision(const std::string& source, bool highp);

// Reads the linked, current program's uniforms into params (samplers get
// consecutive texture units, uniform blocks the binding point of their index).
void FillParamsBaseGLES(const ApiGLES& api, uint32_t program, GpuProgramParameters& params,
                        PropertyNamesSet* propertyNames, ActiveUniformIndices* activeUniforms,
                        UniformLocations& locations);
// The same locations, units and bindings for a variant compiled from the same sources.
void FindUniformLocations(const ApiGLES& api, uint32_t program, uint32_t baseProgram,
                          const ActiveUniformIndices& indices, UniformLocations& locations);

// The program factory the OpenGL ES device installs.
GpuProgram* CreateGlslGpuProgramGLES(ShaderGpuProgramType type, const GfxProgramBlob& blob,
                                     CreateGpuProgramOutput& output);
