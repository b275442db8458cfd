#pragma once
// The GI kit's runtime: systems, probe sets, input lights, the update manager
// and its solve.
//
// Commands are queued on the main thread and run in order inside Update (or
// FlushCommands). Update then solves, one task per system and per probe set,
// through the properties' IThreadGroup (Run blocks until every worker is done),
// and finally asks each system to copy its output to its GPU textures.
//
// The solve. For every output texel with a surface (position p, normal n):
//   direct  = Σ lights  colour × max(0, n·L) × falloff(d / range) × cone
//             directional: L = −direction, falloff = cone = 1
//             point/spot:  L = (position − p) / d, falloff from the light's table
//                          (entries 2..14 at g_TableSampleIndices, linear between, 0 past 1)
//             spot:        cone = clamp((cos θ − cos(outer/2)) / (cos(inner/2) − cos(outer/2)), 0, 1)
//   ambient = the environment cube's cosine-weighted average around n (through its
//             order-2 harmonics, so a flat cube of value c gives c)
//   output  = (direct + ambient) × albedo × bounce scale + emission
// written at the texture's pitch as code 11 (RGB9E5: shared exponent, 9-bit
// mantissas, bias 15) or code 3 (RGBM: rgb / (5 m), m rounded up to 1/255).
// Directionality (output type 1) is the constant (128, 128, 128, 255).
// Probes get the order-2 harmonics of the same lights (each light added as a
// directional light from the probe towards it, scaled like the harmonics
// convention where a diffuse surface facing a light receives its colour) plus
// the environment's harmonics. A probe set's update marker moves on every write.
// A system whose inputs (lights, environment, albedo, worker properties) did not
// change is not solved again; after two such updates its input lighting buffer
// IsStatic.
#include "Platform/GIKit/EnlightenData.h"

#include <atomic>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

namespace Enlighten
{
class MultithreadCpuWorkerCommon;
class CpuUpdateManager;

struct TaskProcessor
{
    MultithreadCpuWorkerCommon* worker;
    int workerIndex;
    // Runs tasks until none is left.
    void Run();
};

class IThreadGroup
{
public:
    virtual void Release() = 0;
    virtual ~IThreadGroup() {}
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual int GetNumThreads() const = 0;
    // processors holds GetNumThreads() entries; returns when all ran.
    virtual void Run(TaskProcessor* processors, const char* name) = 0;
};

// Output texture formats of the kit.
enum
{
    kGpuTextureRGBM = 3,
    kGpuTextureRGB9E5 = 11,
    kOutputFormatRGB9E5 = 5,
    kOutputFormatRGBM = 6
};

enum OutputTextureType
{
    kIrradiance = 0,
    kDirectional = 1,
    kAlbedoAtlas = 2,
    kOutputTypeCount = 4
};

class IGpuTextureUpdater
{
public:
    virtual void Release() = 0;
    virtual ~IGpuTextureUpdater() {}
    virtual void* GetCpuAccessiblePointer(int mip) = 0;
    virtual int GetRowPitch() const = 0;
    virtual int GetSlicePitch() const = 0;
    virtual int GetNumMipLevels() const = 0;
    virtual void Update() = 0;
    virtual void Update(int x, int y, int width, int height) = 0;
    virtual void UpdateOnWorkerThread() = 0;
    virtual void UpdateOnWorkerThread(int x, int y, int width, int height) = 0;
    virtual bool IsFormat(int format) const = 0;
};

class IGpuTexture
{
public:
    virtual void Release() = 0;
    virtual ~IGpuTexture() {}
    virtual IGpuTextureUpdater* GetUpdater() = 0;
};

// Packs linear RGB as the two output codes.
uint32_t EncodeRGB9E5(const float rgb[3]);
void DecodeRGB9E5(uint32_t packed, float rgb[3]);
void EncodeRGBM(const float rgb[3], uint8_t out[4]);

// A system's solved irradiance and the textures it is copied to.
class SystemSolutionSpace
{
public:
    SystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const textures[kOutputTypeCount], int outputFormat);
    ~SystemSolutionSpace();
    bool AnyTextureUpdatesPending() const { return m_Pending; }
    // Copies the solved texels through the textures' updaters.
    void UpdateGpuTextures();
    bool IsReadyForRendering(int outputType) const;

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    std::vector<float>& Irradiance() { return m_Irradiance; }
    void MarkPending() { m_Pending = true; }

private:
    int m_Width, m_Height, m_OutputFormat;
    IGpuTexture* m_Textures[kOutputTypeCount];
    bool m_Ready[kOutputTypeCount];
    bool m_Pending;
    std::vector<float> m_Irradiance; // RGB per texel
};

struct SystemAlbedoData
{
    const void* m_Reserved0;
    const void* m_Reserved1;
    const AlbedoBuffer* m_AlbedoBuffer;
    const EmissiveBuffer* m_EmissiveBuffer;
    const void* m_Reserved2;
    uint8_t m_Flag;
};

// 16 falloff samples; entries 2..14 are sampled at g_TableSampleIndices.
struct InputLightFalloffTable
{
    static const float g_TableSampleIndices[16];
    InputLightFalloffTable(); // the kit's default: linear fall to 0 at the range
    float m_Values[16];
    float Evaluate(float normalisedDistance) const;
};

struct InputLightBase
{
    int32_t m_Type; // 0 spot, 1 point, 2 directional
    float m_Position[4];
    float m_Direction[4];
    float m_Colour[4];
    float m_Range;
    float m_OuterAngle;
    float m_InnerAngle;
    const InputLightFalloffTable* m_FalloffTable;
    Geo::GeoGuid m_Guid;
    uint8_t m_Flags[2];
    int32_t m_Trailing[2];
};

// Unchanged inputs counted by the kit; static after two unchanged updates. A copy
// made for a debug view (CopyInputLightingBuffer) also holds what lights the
// system: the lights, and the environment's harmonics when it has one.
class InputLightingBuffer
{
public:
    bool IsStatic() const { return m_UnchangedUpdates >= 2; }
    int m_UnchangedUpdates = 0;
    uint64_t m_SeenInputs = ~0ull;
    std::vector<InputLightBase> m_Lights;
    bool m_HasEnvironment = false;
    float m_EnvironmentSH[27] = {};
};

class BaseSystem
{
public:
    virtual ~BaseSystem();
    // Called on the main thread after a solve; copies output when pending.
    virtual void UpdateGpuTexture();

    const Geo::GeoGuid& GetId() const { return m_Guid; }
    const RadSystemCore* GetCore() const { return m_Core; }
    void SetSystemSolutionSpace(SystemSolutionSpace* space);
    SystemSolutionSpace* GetSolutionSpace(int index) const { return index == 0 ? m_SolutionSpace : nullptr; }
    void SetEmissiveEnvironment(Geo::GeoGuid environment) { m_Environment = environment; }
    void SetAlbedoData(SystemAlbedoData albedo) { m_Albedo = albedo; }
    const InputLightingBuffer* GetInputLightingBuffer() const { return &m_Input; }

private:
    friend class CpuUpdateManager;
    friend class MultithreadCpuWorkerCommon;
    Geo::GeoGuid m_Guid = Geo::GeoGuid::Invalid;
    const RadSystemCore* m_Core = nullptr;
    SystemSolutionSpace* m_SolutionSpace = nullptr; // owned
    Geo::GeoGuid m_Environment = Geo::GeoGuid::Invalid;
    SystemAlbedoData m_Albedo = {};
    InputLightingBuffer m_Input;
};

class CpuSystem : public BaseSystem
{
public:
    explicit CpuSystem(int precisionHint = 0) : m_PrecisionHint(precisionHint) {}

private:
    int m_PrecisionHint;
};

class BaseProbeSet
{
public:
    const Geo::GeoGuid& GetId() const { return m_Guid; }
    // Moves every time new output was written.
    uint32_t GetUpdateMarker() const { return m_Marker.load(std::memory_order_acquire); }
    void SetEmissiveEnvironment(Geo::GeoGuid environment) { m_Environment = environment; }
    const RadProbeSetCore* GetCore() const { return m_Core; }

private:
    friend class CpuUpdateManager;
    friend class MultithreadCpuWorkerCommon;
    Geo::GeoGuid m_Guid = Geo::GeoGuid::Invalid;
    const RadProbeSetCore* m_Core = nullptr;
    float* m_Output = nullptr; // 27 floats per probe, caller memory
    Geo::GeoGuid m_Environment = Geo::GeoGuid::Invalid;
    std::atomic<uint32_t> m_Marker{0};
    InputLightingBuffer m_Input;
};

struct Spotlight : InputLightBase
{
};
struct PointLight : InputLightBase
{
};
struct DirectionalLight : InputLightBase
{
};

struct UpdateManagerProperties
{
    int32_t m_OutputFormatCode;
    int32_t m_Reserved1;
    int32_t m_DirectionalOutput;
    int32_t m_Reserved4;
    IThreadGroup* m_ThreadGroup;
    uint64_t m_Mask;
};

struct UpdateManagerWorkerProperties
{
    int32_t m_Mode = 1;
    float m_IndirectOutputScale = 1.0f;
    float m_BounceScale = 0.9f;
    float m_TemporalCoherenceThreshold = 1.0f;
    float m_Fifth = 0.0625f;
    float m_One = 1.0f;
    int32_t m_Zero = 0;
    uint8_t m_Flags = 0x3C;
};

struct CopyInputLightingBufferInfo
{
    Geo::GeoGuid m_System;
    InputLightingBuffer* m_Destination;
};

// A sample point of an input workspace and, once lit, the direct light it receives.
struct InputWorkspaceDebugPoint
{
    float m_Position[3];
    float m_Normal[3];
    float m_Colour[3];
};
uint32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace);
bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int index);
// The point's colour from a copied lighting buffer: the Lambert light of every light plus the environment.
bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int index,
                                    const InputLightingBuffer* lighting);

// What the workers share: the registered objects, lights and environment.
class MultithreadCpuWorkerCommon
{
public:
    // Runs one queued task; false when none is left.
    bool DoNextTask(int workerIndex);

    BaseSystem* FindSystem(Geo::GeoGuid guid) const;
    BaseProbeSet* FindProbeSet(Geo::GeoGuid guid) const;
    void UpdateLight(const InputLightBase& light);
    bool CopyInputLightingBuffer(const CopyInputLightingBufferInfo& info) const;
    // The environment's order-2 harmonics (27 floats) of the last cube.
    const float* GetEnvironmentHarmonics() const { return m_EnvironmentSH; }

protected:
    void SolveSystem(BaseSystem& system) const;
    void SolveProbeSet(BaseProbeSet& set) const;

    std::map<Geo::GeoGuid, BaseSystem*> m_Systems;
    std::map<Geo::GeoGuid, BaseProbeSet*> m_ProbeSets;
    std::map<Geo::GeoGuid, InputLightBase> m_Lights;
    float m_EnvironmentSH[27] = {};
    UpdateManagerWorkerProperties m_WorkerProperties;
    uint64_t m_InputGeneration = 1;
    std::vector<BaseSystem*> m_SystemTasks;
    std::vector<BaseProbeSet*> m_ProbeTasks;
    std::atomic<size_t> m_NextTask{0};
};

// A queued operation, run in order on the worker state.
struct Command
{
    virtual ~Command() {}
    virtual void Execute(MultithreadCpuWorkerCommon& worker) = 0;
};

template <class Light> struct UpdateLightCommandGeneric : Command
{
    explicit UpdateLightCommandGeneric(const Light& light) : m_Light(light) {}
    void Execute(MultithreadCpuWorkerCommon& w) override { w.UpdateLight(m_Light); }
    Light m_Light;
};

template <class Object, class Arg> struct SetParameterCommand : Command
{
    SetParameterCommand(Geo::GeoGuid guid, void (Object::*member)(Arg), Arg value)
        : m_Guid(guid), m_Member(member), m_Value(value)
    {
    }
    void Execute(MultithreadCpuWorkerCommon& w) override;
    Geo::GeoGuid m_Guid;
    void (Object::*m_Member)(Arg);
    Arg m_Value;
};

template <class Arg> struct WorkerFunctionParameterCommand : Command
{
    WorkerFunctionParameterCommand(bool (MultithreadCpuWorkerCommon::*function)(const Arg&) const, const Arg& value)
        : m_Function(function), m_Value(value)
    {
    }
    void Execute(MultithreadCpuWorkerCommon& w) override { (w.*m_Function)(m_Value); }
    bool (MultithreadCpuWorkerCommon::*m_Function)(const Arg&) const;
    Arg m_Value;
};

class CpuUpdateManager : public MultithreadCpuWorkerCommon
{
public:
    explicit CpuUpdateManager(const UpdateManagerProperties& properties, void* logHandler = nullptr);
    // Destroys and frees a manager made with Geo::AlignedMalloc.
    virtual void Release();
    virtual ~CpuUpdateManager();
    virtual void Update();
    // Makes the object a new system is built in; the kit fills it.
    virtual BaseSystem* AllocateSystemInternal();

    BaseSystem* AllocateSystem(const RadSystemCore* core, const InputWorkspace* workspace,
                               const PrecomputedVisibilityData* visibility);
    SystemSolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core,
                                                     IGpuTexture* const textures[kOutputTypeCount], int outputFormat);
    // The kit writes 27 floats per probe into output.
    BaseProbeSet* AllocateProbeSet(const RadProbeSetCore* core, float* output);

    // False for a null object or a GUID the manager holds or has queued.
    bool EnqueueAddSystem(BaseSystem* system);
    bool EnqueueAddProbeSet(BaseProbeSet* set);
    void EnqueueRemoveSystem(Geo::GeoGuid guid);
    void EnqueueRemoveProbeSet(Geo::GeoGuid guid);
    void EnqueueRemoveLight(Geo::GeoGuid guid);
    // A cube of 6 × resolution² RGBA floats (copied).
    void EnqueueSetEnvironment(Geo::GeoGuid guid, int resolution, const float* texels);
    // Systems and probe sets then see no environment light.
    void EnqueueRemoveEnvironment(Geo::GeoGuid guid);
    void EnqueueSetWorkerProperties(const UpdateManagerWorkerProperties& properties);
    void EnqueueSetAllUpdateCounters(int value);
    void EnqueueFullSolve();
    template <class Light> void EnqueueUpdateLight(const Light& light)
    {
        EnqueueCommand(new UpdateLightCommandGeneric<Light>(light));
    }
    template <class Object, class Arg>
    void EnqueueSetObjectParameter(Geo::GeoGuid guid, void (Object::*member)(Arg), Arg value)
    {
        EnqueueCommand(new SetParameterCommand<Object, Arg>(guid, member, value));
    }
    void EnqueueCopyInputLightingBuffer(const CopyInputLightingBufferInfo& info);
    // Takes ownership.
    void EnqueueCommand(Command* command);

    void FlushCommands();
    void StopWorking();
    bool IsUpdateLimited() const { return false; }
    bool HasSystem(Geo::GeoGuid guid) const;
    bool HasProbeSet(Geo::GeoGuid guid) const;
    uint64_t GetUpdateCount() const { return m_UpdateCount; }
    const UpdateManagerProperties& GetProperties() const { return m_Properties; }
    const UpdateManagerWorkerProperties& GetWorkerProperties() const { return m_WorkerProperties; }

    // Used by the queued commands.
    void AddSystemNow(BaseSystem* system);
    void AddProbeSetNow(BaseProbeSet* set);
    void RemoveSystemNow(Geo::GeoGuid guid);
    void RemoveProbeSetNow(Geo::GeoGuid guid);
    // Also frees a probe set the manager refused.
    void DestroyProbeSet(BaseProbeSet* set);
    void RemoveLightNow(Geo::GeoGuid guid);
    void SetEnvironmentNow(int resolution, const std::vector<float>& texels);
    void SetWorkerPropertiesNow(const UpdateManagerWorkerProperties& properties);
    void ForceSolveNow();

private:
    void RunCommands();
    void Solve();
    void DestroySystem(BaseSystem* system);

    UpdateManagerProperties m_Properties;
    std::vector<std::unique_ptr<Command>> m_Commands;
    std::vector<Geo::GeoGuid> m_QueuedSystems;
    std::vector<Geo::GeoGuid> m_QueuedProbeSets;
    uint64_t m_UpdateCount = 0;
    bool m_Stopped = false;
};

class MultithreadCpuUpdateManager : public CpuUpdateManager
{
public:
    using CpuUpdateManager::CpuUpdateManager;
};

template <class Object, class Arg> void SetParameterCommand<Object, Arg>::Execute(MultithreadCpuWorkerCommon& w)
{
    Object* target = nullptr;
    if constexpr (std::is_base_of<BaseSystem, Object>::value)
        target = w.FindSystem(m_Guid);
    else
        target = w.FindProbeSet(m_Guid);
    if (target)
        (target->*m_Member)(m_Value);
}
} // namespace Enlighten
