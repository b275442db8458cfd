/*
 * Owns the shared pass context with its global property sheet, and fills the built-in time vectors
 * and the fixed constant-buffer keys. The context and sheet are created together, on start-up or
 * on the first request for the global sheet, and are torn down together. Time values take another
 * path: they go to the device's built-in parameters, not to the global sheet. The buffer keys are
 * computed once by a late start-up callback and are only read afterwards.
 */
#include "Runtime/Shaders/ShaderPassContext.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cmath>

namespace Tintwork
{
ShaderPassContext* g_SharedPassContext = nullptr;
int32_t g_GlobalMaximumShaderLOD = 2147483647;

namespace
{
bool s_IsTintworkInitialized = false;
ShaderPropertySheet* s_SharedGlobals = nullptr; // owned by the shared context
ShaderTimeValues (*s_TimeSource)() = nullptr;
CbKey s_CbKeys[cbkeys::kCount] = {};

const core::string& EmptyPipeline()
{
    static const core::string s_Empty;
    return s_Empty;
}

float ClampDelta(float dt)
{
    // The range 0.005 to 0.2 keeps the reciprocals in UpdateGlobalShaderProperties between 5 and
    // 200, so a zero delta never divides by zero.
    return std::min(std::max(dt, 0.005f), 0.2f);
}

BuiltinShaderVectorParam VectorIndex(const char* name)
{
    int index = -1;
    return IsVectorBuiltinParam(name, &index) ? BuiltinShaderVectorParam(index) : kShaderVecBuiltinCount;
}

void InitializeGlobalCBKeysCallback(void*)
{
    cbkeys::InitializeGlobalCBKeys();
}

// Runs late, after the keyword and tag tables' early registration. The keys are plain numbers, so
// there is no cleanup callback.
RegisterRuntimeInitializeAndCleanup s_GlobalCBKeysInitialize(InitializeGlobalCBKeysCallback, nullptr,
                                                             kRuntimeInitializeOrderLate);
} // namespace

void ShaderPassContext::CopyFrom(const ShaderPassContext& other)
{
    keywords = other.keywords;
    // The shared context must keep pointing at s_SharedGlobals, so it copies contents, and keeps
    // its own when the other context has no sheet. Another context just takes the pointer without
    // a reference, so the sheet must outlive its use there.
    if (this == g_SharedPassContext && s_SharedGlobals != nullptr && other.globals != nullptr)
        s_SharedGlobals->CopyFrom(*other.globals);
    else if (this != g_SharedPassContext)
        globals = other.globals;
    stencilStateEnabled = other.stencilStateEnabled;
}

void ShaderPassContextInitialize()
{
    if (g_SharedPassContext != nullptr)
        return;
    s_SharedGlobals = new ShaderPropertySheet();
    g_SharedPassContext = new ShaderPassContext();
    g_SharedPassContext->globals = s_SharedGlobals;
}

void ShaderPassContextCleanup()
{
    delete g_SharedPassContext;
    g_SharedPassContext = nullptr;
    // Released, not deleted: a holder of another reference keeps the sheet alive.
    if (s_SharedGlobals != nullptr)
        s_SharedGlobals->Release();
    s_SharedGlobals = nullptr;
}

ShaderPropertySheet& GetGlobalShaderProperties()
{
    ShaderPassContextInitialize();
    return *s_SharedGlobals;
}

void InitTintwork()
{
    if (s_IsTintworkInitialized)
        return;
    s_IsTintworkInitialized = true;
    // The largest int32, so no LOD exceeds it. A repeated call returns earlier and keeps a limit
    // set since.
    g_GlobalMaximumShaderLOD = 2147483647;
}

void CleanupTintwork()
{
    s_IsTintworkInitialized = false;
}

bool IsTintworkInitialized()
{
    return s_IsTintworkInitialized;
}

const core::string& GlobalRenderPipeline()
{
    return EmptyPipeline();
}

void SetShaderTimeSource(ShaderTimeValues (*source)())
{
    s_TimeSource = source;
}

void UpdateGlobalShaderProperties(float t)
{
    ShaderTimeValues clock;
    if (s_TimeSource != nullptr)
        clock = s_TimeSource();
    // Only the time is replaced; the deltas come from the clock even when the caller passes a
    // time. Without a source the clock reads zero.
    if (t < 0.0f)
        t = clock.time;
    const float dt = ClampDelta(clock.deltaTime);
    const float sdt = ClampDelta(clock.smoothDeltaTime);
    const float kPi = 3.1415927f;
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    struct Row
    {
        const char* name;
        Vector4f value;
    };
    // For t = 4, "_Time" is (0.2, 4, 8, 12) and "_PiTime" about (0.858, 1.717, 2.575, 0.292), the
    // multiples of t wrapped at pi.
    const Row rows[] = {
        {"_Time", Vector4f(t * 0.05f, t, 2.0f * t, 3.0f * t)},
        {"_SinTime", Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t))},
        {"_CosTime", Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t))},
        {"_PiTime",
         Vector4f(std::fmod(t, kPi), std::fmod(2.0f * t, kPi), std::fmod(3.0f * t, kPi), std::fmod(4.0f * t, kPi))},
        {"orrery_DeltaTime", Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt)},
    };
    for (const Row& row : rows)
    {
        const BuiltinShaderVectorParam index = VectorIndex(row.name);
        // VectorIndex returns the count for a name that is not a built-in vector, and that row is
        // skipped.
        if (index < kShaderVecBuiltinCount)
            values.SetVectorParam(index, row.value);
    }
    values.SetDirty(true);
}

CbKey cbkeys::Get(int which)
{
    return which >= 0 && which < kCount ? s_CbKeys[which] : CbKey(0);
}

void cbkeys::InitializeGlobalCBKeys()
{
    struct Row
    {
        const char* name;
        uint32_t size;
    };
    // Rows follow the order of the cbkeys enum, since the row number is the index given to Get.
    // The size goes into the key's upper 32 bits: property id 5 with 16 bytes gives
    // 0x0000001000000005.
    static const Row kRows[kCount] = {
        {"OrreryStereoGlobals", 1088},
        {"OrreryStereoGlobals_LeftRight", 1088},
        {"OrreryStereoEyeIndex", 16},
        {"OrreryEyeIndex_Left", 16},
        {"OrreryEyeIndex_Right", 16},
        {"OrreryStereoEyeIndices", 32},
        {"OrreryStereoEyeIndices_LeftRight", 32},
        {"OrreryDrawCallInfo", 16},
    };
    for (int i = 0; i < kCount; ++i)
    {
        FastPropertyName name;
        name.Init(kRows[i].name);
        s_CbKeys[i] = MakeCbKey(name.index, kRows[i].size);
    }
}
} // namespace Tintwork
