/*
 * Checks that a replayed display list takes its patched values from the sheet given at replay, and
 * gets fixed fill values where that sheet has none. One table of cases, each pairing a patch with
 * the bytes it must give, drives the patch functions directly, then a PatchableData patched at
 * once and another patched through a stream. The last two tests record and replay through a
 * GfxDeviceClient in non-threaded and threaded mode, and expect the same text of device calls from
 * both. They change the global real device and its thread, so they end by setting the device to
 * null and the thread to their own.
 */
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/Setup/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/Tests/RenderThreadRecordingDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/Asset/ShaderProgram.h"
#include "Runtime/Shaders/Asset/ShaderState.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Named, not anonymous: the test sources are compiled together.
namespace display_list_patch_tests
{
// A patch carries only the name's index and the sheets are searched by name, so equal texts have
// to give equal indices.
Tintwork::FastPropertyName Name(const char* text)
{
    Tintwork::FastPropertyName name;
    name.Init(text);
    return name;
}

// Copies the elements' raw memory, padding included, so T must be trivially copyable and
// comparisons are exact to the byte: 0.0f and -0.0f would differ.
template <class T> std::vector<uint8_t> Bytes(const std::vector<T>& values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The replay sheet: a 3-element float array, a vector, a matrix and a buffer.
struct ReplaySheet
{
    ReplaySheet()
    {
        const float weights[3] = {1.5f, 2.5f, 3.5f};
        sheet.SetFloatArray(Name("_Weights"), weights, 3);
        sheet.SetVector(Name("_Tint"), Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
        Matrix4x4f m;
        m.SetIdentity();
        // One element off the identity is enough to tell the sheet's matrix from the identity that
        // fills missing ones.
        m.GetPtr()[12] = 9.0f;
        sheet.SetMatrix(Name("_Offset"), m);
        sheet.SetComputeBuffer(Name("_Data"), ComputeBufferID(77));
    }
    // Gives the place a recording would have noted for a property. The cases ask only for names
    // and types that the constructor has set.
    int Offset(const char* name, ShaderPropertyType type) const
    {
        return sheet.GetValueOffset(sheet.FindPropertyIndex(Name(name), type));
    }
    ShaderPropertySheet sheet;
};

// A sourceOffset of -1 with sourceCount 0 stands for a property not found while recording, which
// leaves the lookup by name to the replay. m_BufferOffset stays 0 here; callers that patch into
// recorded bytes set it afterwards.
GfxPatch MakePatch(const char* name, int sourceOffset, int sourceCount, int count)
{
    GfxPatch patch{};
    patch.m_NameIndex = Name(name).index;
    patch.m_SourceOffset = sourceOffset;
    patch.m_SourceCount = uint16_t(sourceCount);
    patch.m_Count = uint16_t(count);
    return patch;
}

// The type indexes both kFunctions and GfxPatchInfo's per-type arrays. The patch is built by a
// function because its source offset depends on the sheet it is used with, and the size of
// expected is also the number of bytes the patch covers.
struct PatchCase
{
    const char* name;
    int type;
    std::function<GfxPatch(const ReplaySheet&)> patch;
    std::vector<uint8_t> expected;
};

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

Matrix4x4f Offset9()
{
    Matrix4x4f m = Identity();
    m.GetPtr()[12] = 9.0f;
    return m;
}

const int kFloat = GfxPatchInfo::kTypeFloat;
const int kVector = GfxPatchInfo::kTypeVector;
const int kMatrix = GfxPatchInfo::kTypeMatrix;
const int kTexture = GfxPatchInfo::kTypeTexture;
const int kBuffer = GfxPatchInfo::kTypeBuffer;

typedef void PatchFunction(const GfxPatch&, uint8_t*, const BuiltinShaderParamValues&, const ShaderPropertySheet&);
// Indexed by PatchCase::type, so the order has to match the values of GfxPatchInfo's kType
// constants.
PatchFunction* const kFunctions[] = {&PatchFloatProperty, &PatchVectorProperty, &PatchMatrixProperty,
                                     &PatchTextureProperty, &PatchBufferProperty};

// Covers properties found while recording, found only by name at replay, and absent. With 3 source
// elements and a count of 8, three floats are copied and five become zero; a matrix patch of 2
// over a single matrix gets the identity second. The built-in case carries source offset 40 but
// expects (4, 3, 2, 1) from Builtins(), so a built-in name must win over the offset.
std::vector<PatchCase> PatchCases()
{
    GfxTextureParam empty;
    empty.samplerIndex = 0;
    return {
        {"an 8-float patch over 3 elements", kFloat,
         [](const ReplaySheet& s) { return MakePatch("_Weights", s.Offset("_Weights", kShaderPropFloat), 3, 8); },
         Bytes(std::vector<float>{1.5f, 2.5f, 3.5f, 0, 0, 0, 0, 0})},
        {"a float missing while recording, found by name now", kFloat,
         [](const ReplaySheet&) { return MakePatch("_Weights", -1, 0, 2); }, Bytes(std::vector<float>{1.5f, 2.5f})},
        {"a vector the sheet lacks", kVector, [](const ReplaySheet&) { return MakePatch("_Nothing", -1, 0, 2); },
         Bytes(std::vector<Vector4f>{Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0)})},
        {"a vector found while recording", kVector,
         [](const ReplaySheet& s) { return MakePatch("_Tint", s.Offset("_Tint", kShaderPropVector), 1, 1); },
         Bytes(std::vector<Vector4f>{Vector4f(0.25f, 0.5f, 0.75f, 1.0f)})},
        {"a built-in vector", kVector, [](const ReplaySheet&) { return MakePatch("orrery_LightColor0", 40, 1, 1); },
         Bytes(std::vector<Vector4f>{Vector4f(4, 3, 2, 1)})},
        {"a matrix array past the property", kMatrix,
         [](const ReplaySheet& s) { return MakePatch("_Offset", s.Offset("_Offset", kShaderPropMatrix), 1, 2); },
         Bytes(std::vector<Matrix4x4f>{Offset9(), Identity()})},
        {"a matrix the sheet lacks", kMatrix, [](const ReplaySheet&) { return MakePatch("_Nothing", -1, 0, 1); },
         Bytes(std::vector<Matrix4x4f>{Identity()})},
        {"a texture not found while recording", kTexture,
         [](const ReplaySheet&) { return MakePatch("_MainTex", -1, 0, 1); },
         Bytes(std::vector<GfxTextureParam>{empty})},
        {"a buffer by name", kBuffer, [](const ReplaySheet&) { return MakePatch("_Data", -1, 0, 1); },
         Bytes(std::vector<uint32_t>{77})},
        {"a buffer the sheet lacks", kBuffer, [](const ReplaySheet&) { return MakePatch("_Other", -1, 0, 1); },
         Bytes(std::vector<uint32_t>{0})},
    };
}

// One static object serves all the cases, and each call sets the same vector again, so repeated
// calls change nothing. The index is valid only for a built-in name, hence the check.
BuiltinShaderParamValues& Builtins()
{
    static BuiltinShaderParamValues s_Builtins;
    Tintwork::FastPropertyName time = Name("orrery_LightColor0");
    if (time.IsBuiltin())
        s_Builtins.SetVectorParam(BuiltinShaderVectorParam(time.BuiltinIndex()), Vector4f(4, 3, 2, 1));
    return s_Builtins;
}

TEST(DisplayListPatch, EachKindTakesTheReplaySheetsValuesAndFillsWhatTheSheetLacks)
{
    // Without this, Builtins() would skip setting the vector and the built-in case would fail with
    // no hint of the cause.
    ASSERT_TRUE(Name("orrery_LightColor0").IsBuiltin());
    const ReplaySheet replay;
    for (const PatchCase& c : PatchCases())
    {
        // Eight guard bytes follow the expected ones: the 8-float case gets 32 + 8 = 40 bytes. The
        // 0xCD fill also exposes an element that was left unwritten, since the expected fills are
        // zeros or identity.
        std::vector<uint8_t> destination(c.expected.size() + 8, 0xCD);
        kFunctions[c.type](c.patch(replay), destination.data(), Builtins(), replay.sheet);
        EXPECT_EQ(c.expected, std::vector<uint8_t>(destination.begin(), destination.begin() + c.expected.size()))
            << c.name;
        // Nothing past the patch's elements is touched.
        EXPECT_EQ(std::vector<uint8_t>(8, 0xCD), std::vector<uint8_t>(destination.end() - 8, destination.end()))
            << c.name;
    }
}

// Every case at its own place in 1 KiB of recorded bytes, plus one patch past the end.
GfxPatchInfo PatchesOfEveryCase(const ReplaySheet& replay, size_t& end)
{
    GfxPatchInfo info;
    // Patches start at byte 16 with 12 untouched bytes after each: the first covers 16 to 47, the
    // second starts at 16 + 32 + 12 = 60 and the third at 60 + 8 + 12 = 80. The test that reads
    // the results back walks the same steps, so both must change together.
    end = 16;
    for (const PatchCase& c : PatchCases())
    {
        GfxPatch patch = c.patch(replay);
        patch.m_BufferOffset = end;
        info.patches[c.type].push_back(patch);
        // Counts elements, not patches: the two float cases add 8 + 2 = 10.
        info.elementCounts[c.type] += patch.m_Count;
        end += c.expected.size() + 12;
    }
    GfxPatch outside = MakePatch("_Tint", -1, 0, 1);
    // A vector needs 16 bytes and only 8 are left here, so it would end at 1032, past the 1024
    // recorded bytes.
    outside.m_BufferOffset = 1024 - 8;
    info.patches[kVector].push_back(outside);
    return info;
}

TEST(DisplayListPatch, ValuesWrittenIntoTheStreamAndCopiedInGiveTheBytesOfTheImmediatePatch)
{
    const ReplaySheet replay;
    size_t end = 0;
    const GfxPatchInfo info = PatchesOfEveryCase(replay, end);
    // Keeps the last 16 bytes clear of every case, so that the final check on the tail sees only
    // the effect of the patch past the end.
    ASSERT_LT(end, 1024u - 16);
    const std::vector<uint8_t> recorded(1024, 0xCD);
    ThreadedDisplayList::PatchableData immediate(recorded.data(), recorded.size(), info);
    ThreadedDisplayList::PatchableData streamed(recorded.data(), recorded.size(), info);
    immediate.PatchImmediate(replay.sheet, Builtins());

    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 0, kMemGfxThread);
    streamed.WriteParameters(stream, replay.sheet, Builtins());
    // The reader covers just the bytes written so far. Writing is complete before reading starts,
    // so both ends can run on this one thread.
    ThreadedStreamBuffer reader(stream.GetBuffer(), stream.GetCurrentSize());
    streamed.Patch(reader);

    const std::vector<uint8_t> a(immediate.GetData(), immediate.GetData() + immediate.GetSize());
    const std::vector<uint8_t> b(streamed.GetData(), streamed.GetData() + streamed.GetSize());
    // Compares all 1024 bytes, so a stray write into a gap by only one of the two ways shows up
    // too. After this, checking one result against the cases is enough for both.
    EXPECT_EQ(a, b);
    size_t offset = 16;
    for (const PatchCase& c : PatchCases())
    {
        EXPECT_EQ(c.expected, std::vector<uint8_t>(a.begin() + offset, a.begin() + offset + c.expected.size()))
            << c.name;
        offset += c.expected.size() + 12;
    }
    // The patch past the end was never applied; the bytes there stay as recorded.
    EXPECT_EQ(std::vector<uint8_t>(a.end() - 8, a.end()), std::vector<uint8_t>(8, 0xCD));
}

// The callback through which the client obtains its real device: it passes on the test's own stack
// object instead of creating one.
GfxDevice* HandOver(void* device)
{
    return static_cast<GfxDevice*>(device);
}

// A recorded depth bias whose first value is patched from "_Bias" at every replay.
TEST(DisplayListPatch, AReplayThroughTheRenderThreadAndAnImmediateOneGiveTheDeviceTheSheetsValue)
{
    const Tintwork::FastPropertyName bias = Name("_Bias");
    // Index 0 holds the non-threaded calls and index 1 the threaded ones.
    std::vector<std::string> callsByMode[2];
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        RenderThreadRecordingDevice device;
        GfxDeviceClient* client = CreateGfxDeviceClient(mode, 0, &HandOver, &device, nullptr);
        ASSERT_NE(nullptr, client);
        ShaderPropertySheet first;
        ASSERT_TRUE(client->BeginRecording());
        client->SetGlobalDepthBias(0.125f, -7.0f);
        GfxDisplayList* recorded = nullptr;
        ASSERT_TRUE(client->EndRecording(&recorded, first));
        auto* list = static_cast<ThreadedDisplayList*>(recorded);
        const auto* bytes = static_cast<const uint8_t*>(list->GetData());
        // 0.125 is exact in binary, so its four bytes can be searched for in the recorded stream.
        // The search steps by 4 and so relies on the value lying at a multiple of 4.
        const float marker = 0.125f;
        size_t at = 0;
        while (at + 4 <= list->GetSize() && std::memcmp(bytes + at, &marker, 4) != 0)
            at += 4;
        // The strict bound also leaves room after the marker, where the unpatched second argument
        // is expected.
        ASSERT_LT(at + 4, list->GetSize());
        GfxPatchInfo info;
        GfxPatch patch = MakePatch("_Bias", -1, 0, 1);
        patch.m_BufferOffset = at;
        info.patches[kFloat].push_back(patch);
        info.elementCounts[kFloat] = 1;
        // The source list is released right after this, so the new list must hold its own copy of
        // the bytes. From here on, bytes must not be read.
        ThreadedDisplayList* patched =
            ORRERY_NEW(ThreadedDisplayList, kMemGfxDevice)(*client, list->GetData(), list->GetSize(), info);
        recorded->Release();
        // EndRecording has already run the commands once with 0.125. That call has to reach the
        // device before ClearCalls, or it would appear among the replays.
        client->FinishRendering();
        device.ClearCalls();
        for (float value : {0.5f, 2.0f})
        {
            // The sheet dies at the end of each pass, perhaps before the render thread replays, so
            // Call must take the value out of it before returning.
            ShaderPropertySheet sheet;
            sheet.SetFloat(bias, value);
            patched->Call(sheet);
        }
        // A sheet without the property patches in zero.
        patched->Call(ShaderPropertySheet());
        // Released before FinishRendering, so replays still queued in threaded mode depend on
        // their own references.
        patched->Release();
        client->FinishRendering();
        callsByMode[mode == kGfxThreadingModeThreaded] = device.CallNames({"SetGlobalDepthBias"});
        DestroyGfxDeviceClient(client);
    }
    // The devices lived inside the loop and are gone, so the global pointer must not keep the last
    // one.
    SetRealGfxDevice(nullptr);
    SetRealGfxDeviceThreadID(pthread_self());
    EXPECT_EQ((std::vector<std::string>{"SetGlobalDepthBias(0.5, -7)", "SetGlobalDepthBias(2, -7)",
                                        "SetGlobalDepthBias(0, -7)"}),
              callsByMode[1]);
    EXPECT_EQ(callsByMode[1], callsByMode[0]);
}

// Hands out one program of its own and notes the values each stage is set with.
class ShaderDevice : public RenderThreadRecordingDevice
{
public:
    GpuProgram* CreateGpuProgram(ShaderGpuProgramType, const GfxProgramBlob&, CreateGpuProgramOutput&) override
    {
        return &m_Program;
    }
    // The program is a member of the device, so there is nothing to delete.
    void DestroyGpuProgram(const GpuProgram*) override {}
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const uint8_t* const* data) override
    {
        std::string text;
        for (int type = 0; type < kShaderTypeCount; ++type)
        {
            if (programs[type] == nullptr)
                continue;
            text += std::to_string(type) + (programs[type] == &m_Program ? " own:" : " foreign:");
            // The value block: per parameter a word (count << 16 | index), then its elements.
            const uint8_t* at = data[type];
            // The condition reads the next word and stops at the end mark. A word of 0x00080000
            // means 8 elements of value parameter 0; with one column that is 8 floats, or 32
            // bytes. A word of 0x00010001 means one element of parameter 1, which with more than
            // one column is read as 4 floats.
            for (uint32_t word = 0; std::memcpy(&word, at, 4), word != kPreparedValueBlockEnd;)
            {
                at += 4;
                const GpuProgramParameters::ValueParameter& p = params[type]->GetValueParams()[word & 0xFFFF];
                const size_t count = (word >> 16) * (p.m_ColCount == 1 ? 1 : 4);
                for (size_t i = 0; i < count; ++i, at += 4)
                {
                    float value = 0;
                    std::memcpy(&value, at, 4);
                    // The cut to int loses nothing because the test uses whole numbers only.
                    text += " " + std::to_string(int(value));
                }
                text += " |";
            }
        }
        m_Set.push_back(text);
    }

    GpuProgram m_Program;
    // Filled on whichever thread runs the command, so the test reads it only after
    // FinishRendering.
    std::vector<std::string> m_Set;
};

TEST(ThreadedShaders, RecordedValuesReachTheRenderThreadAndAListTakesItsGlobalsFromTheReplaySheet)
{
    ShaderDevice device;
    // Has to come before EnsureCompiled, which gets the program from the real device.
    SetRealGfxDevice(&device);
    std::unique_ptr<Tintwork::SubProgram> vertex(
        new Tintwork::SubProgram("v", kShaderGpuProgramGLES3, {}, nullptr, ShaderKeywordSet()));
    vertex->m_Parameters->AddVectorParam("_Weights", 0, 8, kShaderParamFloat, 1, -1, -1, nullptr);
    vertex->m_Parameters->AddVectorParam("_Local", 1, 0, kShaderParamFloat, 4, -1, -1, nullptr);
    vertex->m_Parameters->UpdatePrepareValuesMaximumBufferSize();
    vertex->EnsureCompiled();
    ASSERT_EQ(&device.m_Program, vertex->GetGpuProgram());
    Tintwork::SubPrograms programs;
    // This slot is not the shader type: slot 1 reaches the device as type 0, the leading 0 in the
    // expected texts.
    programs.programs[1] = vertex.get();
    ShaderPropertySheet local;
    local.SetVector(Name("_Local"), Vector4f(4, 5, 6, 7));
    ShaderPropertySheet global;
    const float weights[3] = {1, 2, 3};
    global.SetFloatArray(Name("_Weights"), weights, 3);
    // Holds two weights and no _Local. The replay must therefore give 9 8 and six zeros, not the
    // recorded 3, while _Local keeps its recorded 4 5 6 7.
    ShaderPropertySheet replay;
    const float later[2] = {9, 8};
    replay.SetFloatArray(Name("_Weights"), later, 2);

    RegisterGfxClientSubProgramAccess();
    const std::string first = "0 own: 1 2 3 0 0 0 0 0 | 4 5 6 7 |";
    const std::string again = "0 own: 9 8 0 0 0 0 0 0 | 4 5 6 7 |";
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient* client = CreateGfxDeviceClient(mode, 0, &HandOver, &device, nullptr);
        ASSERT_NE(nullptr, client);
        // Both modes share one device, so the texts of the previous mode are dropped.
        device.m_Set.clear();
        client->SetShadersMainThread(programs, &local, &global);
        EXPECT_TRUE(client->IsShaderActive(kShaderVertex));
        EXPECT_FALSE(client->IsShaderActive(kShaderFragment));
        ASSERT_TRUE(client->BeginRecording());
        client->SetShadersMainThread(programs, &local, &global);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client->EndRecording(&list, global)) << "mode " << mode;
        list->Call(replay);
        list->Release();
        client->FinishRendering();
        // The three entries are the direct call, the run made by EndRecording and the replay with
        // the other sheet.
        EXPECT_EQ((std::vector<std::string>{first, first, again}), device.m_Set) << "mode " << mode;
        DestroyGfxDeviceClient(client);
    }
    // The subprogram's program came from this device, so it is destroyed while the device is the
    // real one again, and only then is the pointer cleared.
    SetRealGfxDevice(&device);
    vertex.reset();
    SetRealGfxDevice(nullptr);
    SetRealGfxDeviceThreadID(pthread_self());
}
} // namespace display_list_patch_tests
