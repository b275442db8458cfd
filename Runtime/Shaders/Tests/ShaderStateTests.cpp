// Pass render state: conversion to device descriptions, stencil faces, the
// properties that feed states, support rules, and variant choice with retries.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Asset/SerializedShader.h"
#include "Runtime/Shaders/Asset/ShaderProgram.h"
#include "Runtime/Shaders/Asset/ShaderState.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace Tintwork;

namespace
{
// Checks how a ShaderState becomes device descriptions and how it picks a device state entry and
// program variants for a draw. The conversion tests set FloatVal fields directly and compare the
// output structs. The variant tests build stages with StageWith, hand them over through SetProgram
// and read the answer from a SubPrograms. Tests that register names or keywords hold a
// FreshTables, and those whose programs are created by a device keep a FakeGLESDevice, or a class
// derived from it, in scope. The error state and the graphics caps are global, so a test that
// changes them puts them back.
TEST(ShaderStateConversion, TruncationAndClamps)
{
    ShaderState s;
    // Out of range values end at the nearest limit instead of wrapping: operation 40 becomes 35,
    // mask 20 becomes 15, and the depth test -3 becomes 0.
    s.m_Blend.rt[0].blendOp = FloatVal(40);
    s.m_Blend.rt[0].colMask = FloatVal(20);
    s.m_Blend.rt[0].srcBlend = FloatVal(5);
    s.m_Blend.rt[1].srcBlend = FloatVal(5); // not separate: target 1 stays at the defaults
    s.m_Depth.zTest = FloatVal(-3);
    // Culling 2.9 still counts as kCullBack. The units show that fractions are cut toward zero:
    // -1.5 becomes -1, where rounding down would give -2. The factor stays a float, so 0.25
    // survives.
    s.m_Raster.culling = FloatVal(2.9f);
    s.m_Raster.offsetUnits = FloatVal(-1.5f);
    s.m_Raster.offsetFactor = FloatVal(0.25f);
    GfxBlendState blend;
    GfxDepthState depth;
    GfxRasterState raster;
    s.m_Blend.ToGfxBlendState(nullptr, nullptr, blend);
    s.m_Depth.ToGfxDepthState(nullptr, nullptr, depth);
    s.m_Raster.ToGfxRasterState(nullptr, nullptr, raster);
    EXPECT_EQ(35, blend.renderTarget[0].blendOp);
    EXPECT_EQ(15, blend.renderTarget[0].writeMask);
    EXPECT_EQ(5, blend.renderTarget[0].srcBlend);
    // The defaults of a target are source 1, destination 0 and write mask 15. A 5 here would mean
    // that target 1 had been converted from its own values.
    EXPECT_EQ(1, blend.renderTarget[1].srcBlend);
    EXPECT_EQ(15, blend.renderTarget[1].writeMask);
    EXPECT_EQ(0, blend.renderTarget[1].dstBlend);
    EXPECT_EQ(0, depth.depthFunc);
    EXPECT_EQ(kCullBack, raster.cullMode);
    EXPECT_EQ(-1, raster.depthBias);
    EXPECT_EQ(0.25f, raster.slopeScaledDepthBias);
}

TEST(ShaderStateConversion, StencilFacesFollowTheCullMode)
{
    struct Case
    {
        CullMode cull;
        // Which faces are expected to get the values of the shared op. With culling off both do;
        // otherwise only the face that is still drawn does.
        bool front, back;
    } cases[] = {{kCullOff, true, true}, {kCullBack, true, false}, {kCullFront, false, true}};
    for (const Case& c : cases)
    {
        ShaderStencilStateDesc d;
        d.op.comp = FloatVal(3);
        d.op.pass = FloatVal(2);
        // Wider than eight bits on purpose: the low byte 0xF3 is kept, where a clamp would give
        // 0xFF.
        d.readMask = FloatVal(0x1F3);
        GfxRasterState raster;
        raster.cullMode = c.cull;
        GfxStencilState out;
        d.ToGfxStencilState(nullptr, nullptr, raster, out);
        EXPECT_EQ(1, out.stencilEnable) << c.cull;
        EXPECT_EQ(0xF3, out.readMask);
        // A culled face holds comparison 8 and pass operation 0 instead of 3 and 2. With kCullBack
        // the front face therefore reads 3 and 2, and the back comparison reads 8.
        EXPECT_EQ(c.front ? 3 : 8, out.stencilFuncFront) << c.cull;
        EXPECT_EQ(c.front ? 2 : 0, out.stencilPassOpFront) << c.cull;
        EXPECT_EQ(c.back ? 3 : 8, out.stencilFuncBack) << c.cull;
    }
    // A description left at its defaults converts to a disabled stencil, while the ones in the
    // loop were enabled by their values alone.
    ShaderStencilStateDesc none;
    GfxStencilState out;
    none.ToGfxStencilState(nullptr, nullptr, GfxRasterState(), out);
    EXPECT_EQ(0, out.stencilEnable);
}

TEST(ShaderStateConversion, PropertyReferencesAndTheStateBlockList)
{
    shader_test_support::FreshTables tables;
    SerializedShaderState serialized;
    serialized.culling.name.Init("_Cull");
    serialized.zWrite.name.Init("_ZWriteGlobal");
    serialized.stencilRef.name.Init("_Ref");
    // Both offsets and the light mode tag must be in place before the conversion, because the
    // shadow caster tag decides whether a bias of 1, 1 is kept.
    serialized.offsetFactor.val = serialized.offsetUnits.val = 1;
    serialized.m_Tags.tags.emplace(shadertag::kLightMode, shadertag::GetShaderTagID("ShadowCaster"));
    ShaderState s;
    PropertyNamesSet names;
    s.FromSerializedShaderState(serialized, &names);
    EXPECT_TRUE(s.m_Raster.offsetFactor.IsConstant(0)); // shadow caster bias 1, 1 becomes 0, 0
    // The set collects the properties the state refers to, and the stencil reference is among
    // them.
    EXPECT_EQ(1u, names.count(serialized.stencilRef.name.index));

    ShaderPropertySheet defaults;
    defaults.SetFloat(serialized.culling.name, 2);
    std::vector<int32_t> shaderList;
    s.FindPropsAffectingStateBlocks(&defaults, shaderList);
    // The comparison includes the order: _ZWriteGlobal precedes _Cull although _Cull was
    // registered first. _Ref is absent, so a property the state uses does not have to affect the
    // state blocks.
    EXPECT_EQ((std::vector<int32_t>{serialized.zWrite.name.index, serialized.culling.name.index}), shaderList);
    EXPECT_TRUE(s.UsesUndeclaredProperties()); // _ZWriteGlobal is not declared

    ShaderPropertySheet material;
    material.SetFloat(serialized.culling.name, 1);
    material.SetFloat(serialized.stencilRef.name, 7);
    GfxRasterState raster;
    // The value comes from the sheet passed in, so _Cull is 1 here and not the 2 stored in the
    // defaults.
    s.m_Raster.ToGfxRasterState(&material, nullptr, raster);
    EXPECT_EQ(kCullFront, raster.cullMode);
    EXPECT_EQ(7.0f, s.m_StencilRef.Get(&material, nullptr));
    EXPECT_EQ(0.0f, s.m_StencilRef.Get(nullptr, nullptr)); // missing property: 0
}

TEST(ShaderStateSupport, BlendOperationsNeedTheirCapabilities)
{
    struct Case
    {
        int op, opAlpha;
        // Operation 0 needs no capability, 3 and 4 need min/max, 7 needs logic operations and 21
        // needs advanced blending. An advanced operation must also be the same for colour and
        // alpha: 21 with 0 fails even with every capability on, while 21 with 21 needs only the
        // advanced one.
        bool minMax, logic, advanced;
        bool supported;
    } cases[] = {
        {0, 0, false, false, false, true}, {3, 0, false, false, false, false}, {0, 4, false, false, false, false},
        {3, 4, true, false, false, true},  {7, 0, false, false, false, false}, {7, 0, false, true, false, true},
        {21, 0, true, true, true, false},  {21, 21, true, true, false, false}, {21, 21, false, false, true, true},
        {0, 22, true, true, true, false},
    };
    // The caps are one global object reached by reference, so a full copy is kept and written back
    // after the loop. The loop uses EXPECT, which does not leave the test early and skip that
    // step.
    GraphicsCaps saved = GetGraphicsCaps();
    for (const Case& c : cases)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.m_HasBlendMinMax = c.minMax;
        caps.m_HasBlendLogicOps = c.logic;
        caps.m_HasAdvancedBlend = c.advanced;
        ShaderState s;
        s.m_Blend.rt[0].colMask = FloatVal(15);
        s.m_Blend.rt[0].srcBlend = FloatVal(1);
        s.m_Blend.rt[0].blendOp = FloatVal(float(c.op));
        s.m_Blend.rt[0].blendOpAlpha = FloatVal(float(c.opAlpha));
        // Builds the entry for key 0 from the values just set, with the caps of this case already
        // in force.
        s.AddDeviceStates(0, nullptr, nullptr);
        EXPECT_EQ(c.supported, s.IsShaderStateSupported()) << c.op << " " << c.opAlpha;
    }
    GetGraphicsCaps() = saved;
}

// Makes a stage with one variant per text. The first has no keywords and the one at index i has
// only keyword K followed by i, so three texts give the sets none, K1 and K2. The text is the code
// the fake device searches for FAIL or NONE. Keywords go into the global table, so the caller
// needs a FreshTables in scope.
SerializedProgram StageWith(std::initializer_list<const char*> codes)
{
    SerializedProgram p;
    int i = 0;
    for (const char* code : codes)
    {
        SerializedSubProgram sp;
        sp.m_GpuProgramType = kShaderGpuProgramGLES3;
        sp.m_Code.assign(code, code + std::strlen(code));
        if (i > 0)
            sp.m_KeywordSet.set(size_t(keywords::Create(("K" + std::to_string(i)).c_str())));
        p.m_SubPrograms.push_back(sp);
        ++i;
    }
    return p;
}

TEST(ShaderStateVariants, TenFailuresEndInTheErrorProgramsAndKeysSelectDeviceStates)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    PropertyNamesSet names;
    ShaderState error;
    Program* errorProgram = Program::CreateFromSerializedProgram(StageWith({"error"}), 1, -1, &names, nullptr);
    error.SetProgram(1, errorProgram, nullptr);
    errorProgram->Release();
    // The error state is a local of this test, so the pointer is taken back at the end, before the
    // object goes away.
    SetErrorShaderState(&error);

    // Twelve variants: the plain one works, every keyword variant fails to compile.
    ShaderState s;
    Program* vertex = Program::CreateFromSerializedProgram(
        StageWith({"ok", "FAIL", "FAIL", "FAIL", "FAIL", "FAIL", "FAIL", "FAIL", "FAIL", "FAIL", "FAIL", "FAIL"}), 1,
        -1, &names, nullptr);
    s.SetProgram(1, vertex, nullptr);
    // One reference comes from the creation and one belongs to the state. Releasing the first
    // leaves the state as the owner.
    EXPECT_EQ(2, vertex->GetRefCount());
    vertex->Release();
    ShaderPassContext context;
    // Turns on K1 to K11, so each failing variant matches one keyword. There are eleven of them,
    // one more than the ten tries, so the search ends before it can reach the working plain
    // variant.
    for (int k = 1; k <= 11; ++k)
        context.keywords.set(size_t(keywords::Create(("K" + std::to_string(k)).c_str())));
    SubPrograms out;
    // Each keyword variant scores better than the plain one; after ten failures the error programs draw.
    EXPECT_FALSE(s.FindSubProgramsToUse(nullptr, out, context));
    ASSERT_NE(nullptr, out.programs[1]);
    EXPECT_EQ(error.GetProgram(1)->GetSubProgram(0), out.programs[1]);

    // Without keywords the same state still finds its plain variant, so the failed search has not
    // spoiled it.
    ShaderPassContext plain;
    EXPECT_TRUE(s.FindSubProgramsToUse(nullptr, out, plain));
    EXPECT_EQ(ShaderKeywordSet(), out.programs[1]->m_Keywords);
    SetErrorShaderState(nullptr);
}

TEST(ShaderStateVariants, ApplyPicksTheEntryOfTheKeyOrKeyZero)
{
    shader_test_support::FreshTables tables;
    ShaderState s;
    FastPropertyName cull;
    cull.Init("_Cull");
    s.m_Raster.culling.name = cull;
    ShaderPropertySheet defaults, front;
    defaults.SetFloat(cull, 0);
    front.SetFloat(cull, 1);
    std::vector<int32_t> list;
    // _Cull is declared in the defaults, so nothing counts as undeclared, unlike _ZWriteGlobal in
    // the property test.
    s.FindPropsAffectingStateBlocks(&defaults, list);
    ASSERT_FALSE(s.UsesUndeclaredProperties());
    EXPECT_TRUE(s.AddDeviceStates(0, &defaults, &defaults));
    EXPECT_TRUE(s.AddDeviceStates(7, &front, &defaults));
    // A key that already has an entry is refused and adds nothing, which is why two entries remain
    // after three calls.
    EXPECT_FALSE(s.AddDeviceStates(7, &front, &defaults));
    ASSERT_EQ(2u, s.GetDeviceStates().size());
    EXPECT_EQ(kCullOff, s.GetDeviceStates()[0].raster->sourceState.cullMode);
    EXPECT_EQ(kCullFront, s.GetDeviceStates()[1].raster->sourceState.cullMode);
    ShaderPassContext context;
    // No stage of this state has a program, and applying it returns 0xFFFFFFFF although key 7 has
    // an entry.
    EXPECT_EQ(0xFFFFFFFFu, s.ApplyShaderState(7, &front, context, nullptr, nullptr));
}
// Asks one state again and again while its variants and programs change. An answer kept from an
// earlier call would show up as wrong keywords or as a stale pointer.
TEST(ShaderStateVariants, ARepeatedChoiceFollowsRemovedVariantsAndReplacedPrograms)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    PropertyNamesSet names;
    ShaderState s;
    Program* first = Program::CreateFromSerializedProgram(StageWith({"plain", "k1", "k2"}), 1, -1, &names, nullptr);
    s.SetProgram(1, first, nullptr);
    first->Release();
    ShaderPassContext k1, k2;
    k1.keywords.set(size_t(keywords::Create("K1")));
    k2.keywords.set(size_t(keywords::Create("K2")));
    SubPrograms out;
    // Asked again, after another set and back: each answer fits its own keywords.
    const ShaderPassContext* order[] = {&k1, &k1, &k2, &k1, &k2, &k2};
    for (const ShaderPassContext* c : order)
    {
        ASSERT_TRUE(s.FindSubProgramsToUse(nullptr, out, *c));
        ASSERT_NE(nullptr, out.programs[1]);
        EXPECT_EQ(c->keywords, out.programs[1]->m_Keywords);
    }
    // Only stage 1 was given a program, so the slot of stage 2 must come back null.
    EXPECT_EQ(nullptr, out.programs[2]);

    // The chosen variant is removed: the plain one answers instead of the freed one.
    s.GetProgram(1)->RemoveVariants({k2.keywords});
    ASSERT_TRUE(s.FindSubProgramsToUse(nullptr, out, k2));
    EXPECT_EQ(ShaderKeywordSet(), out.programs[1]->m_Keywords);

    // New programs for the stage answer from the next draw on.
    Program* second = Program::CreateFromSerializedProgram(StageWith({"other"}), 1, -1, &names, nullptr);
    // The state holds the only reference left to the first program, so this call gives it up and
    // no pointer into it may be handed out afterwards.
    s.SetProgram(1, second, nullptr);
    ASSERT_TRUE(s.FindSubProgramsToUse(nullptr, out, k2));
    EXPECT_EQ(second->GetSubProgram(0), out.programs[1]);
    second->Release();
}

TEST(ShaderStateVariants, ThreadsApplyingOnePassWithDifferentKeywordsEachGetTheirOwnVariant)
{
    shader_test_support::FreshTables tables;
    shader_test_support::FakeGLESDevice device;
    PropertyNamesSet names;
    ShaderState s;
    Program* vertex = Program::CreateFromSerializedProgram(StageWith({"plain", "k1", "k2", "k3"}), 1, -1, &names,
                                                           nullptr);
    s.SetProgram(1, vertex, nullptr);
    vertex->Release();
    // Contexts and keywords are complete before the first thread starts, and the threads only read
    // them. Entry 0 keeps an empty set and expects the plain variant.
    std::vector<ShaderPassContext> contexts(4);
    for (int i = 1; i < 4; ++i)
        contexts[size_t(i)].keywords.set(size_t(keywords::Create(("K" + std::to_string(i)).c_str())));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]()
            {
                for (int round = 0; round < 400; ++round)
                {
                    // Each thread starts at a different context and moves on every round: thread 2
                    // in round 3 uses (2 + 3) % 4 = 1. Threads in the same round thus ask for
                    // different variants.
                    const ShaderPassContext& c = contexts[size_t((t + round) % 4)];
                    SubPrograms out;
                    // A failed ASSERT returns from the lambda only, so it ends this thread and not
                    // the test.
                    ASSERT_TRUE(s.FindSubProgramsToUse(nullptr, out, c));
                    ASSERT_NE(nullptr, out.programs[1]);
                    ASSERT_EQ(c.keywords, out.programs[1]->m_Keywords);
                }
            });
    // The threads use the state and the contexts by reference, so they must finish before those
    // locals are destroyed.
    for (std::thread& t : threads)
        t.join();
}

// Keeps a copy of what each stage's prepared values held when the device got them.
class PreparedValuesDevice : public shader_test_support::FakeGLESDevice
{
public:
    // For each stage with parameters, prepares the values a second time on their own and stores
    // them beside the bytes the caller passed. The test can then tell whether each stage got its
    // own part of the data.
    void SetShadersThreadable(GpuProgram* const*, const GpuProgramParameters* const* params,
                              const uint8_t* const* data) override
    {
        ++m_Calls;
        for (int type = 0; type < kShaderTypeCount; ++type)
        {
            m_Received[type].clear();
            if (params[type] == nullptr)
                continue;
            dynamic_array<uint8_t> alone(kMemTempAlloc);
            params[type]->PrepareValues(nullptr, nullptr, alone, 0, nullptr, nullptr);
            m_Expected[type].assign(alone.begin(), alone.end());
            // The call carries no lengths, so the number of bytes to copy comes from the separate
            // preparation.
            m_Received[type].assign(data[type], data[type] + alone.size());
        }
    }
    int m_Calls = 0;
    std::vector<uint8_t> m_Received[kShaderTypeCount];
    std::vector<uint8_t> m_Expected[kShaderTypeCount];
};

TEST(ShaderStateVariants, EveryStageReceivesItsOwnPreparedValuesSmallOrLarge)
{
    shader_test_support::FreshTables tables;
    PreparedValuesDevice device;
    // The recording sits in SetShadersThreadable, so the test stops here if the device does not
    // report itself as threadable.
    ASSERT_TRUE(device.IsThreadable());
    PropertyNamesSet names;
    ShaderState s;
    Program* vertex = Program::CreateFromSerializedProgram(StageWith({"vs"}), 1, -1, &names, nullptr);
    Program* fragment = Program::CreateFromSerializedProgram(StageWith({"fs"}), 2, -1, &names, nullptr);
    s.SetProgram(1, vertex, nullptr);
    s.SetProgram(2, fragment, nullptr);
    // These references outlive the Release calls below because the state keeps both programs.
    GpuProgramParameters& vp = *vertex->GetSubProgram(0)->m_Parameters;
    GpuProgramParameters& fp = *fragment->GetSubProgram(0)->m_Parameters;
    vertex->Release();
    fragment->Release();
    // The applies below use key 0, so its entry is added first.
    s.AddDeviceStates(0, nullptr, nullptr);
    vp.AddVectorParam("_Tint", 0, 0, kShaderParamFloat, 4, -1, -1, &names);
    fp.AddVectorParam("_Color", 0, 0, kShaderParamFloat, 4, -1, -1, &names);
    // Has to follow a change to the parameter list, as the size depends on it. It is called again
    // after _Bones is added.
    vp.UpdatePrepareValuesMaximumBufferSize();
    fp.UpdatePrepareValuesMaximumBufferSize();
    ShaderPassContext context;
    auto check = [&](const char* what)
    {
        const int before = device.m_Calls;
        s.ApplyShaderState(0, nullptr, context, nullptr, nullptr);
        // Exactly one more call proves that the buffers compared next come from this apply and not
        // from an earlier one.
        ASSERT_EQ(before + 1, device.m_Calls) << what;
        for (ShaderType type : {kShaderVertex, kShaderFragment})
        {
            // Two empty buffers would compare equal, so an empty one counts as a failure.
            ASSERT_FALSE(device.m_Expected[type].empty()) << what;
            EXPECT_EQ(device.m_Expected[type], device.m_Received[type]) << what << " stage " << int(type);
        }
    };
    check("small");
    // A fragment stage whose values outgrow the stack: the vertex values move with it.
    fp.AddMatrixParam("_Bones", 16, 48, kShaderParamFloat, 4, 4, -1, -1, &names);
    fp.UpdatePrepareValuesMaximumBufferSize();
    check("large");
    // Confirms that the large case was large: 48 matrices of 4 by 4 floats take 48 * 64 = 3072
    // bytes.
    EXPECT_GT(device.m_Expected[kShaderFragment].size(), size_t(2048));
}
} // namespace
