/*
 * Holds the render state and stage programs of one pass and applies both to the device. State
 * values are constants or property names, which are resolved against a property sheet and the
 * globals. Applying the pass first finds a variant for each stage, recalled from the last
 * selection or chosen by asking the programs. When a stage fails to compile, the failing keyword
 * sets are excluded and the choice starts over; if that does not help, the error shader's programs
 * stand in. The chosen programs are then bound, followed by the blend, depth, raster and stencil
 * states.
 */
#include "Runtime/Shaders/Asset/ShaderState.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/Asset/SerializedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderProgram.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace Tintwork
{
namespace
{
// Borrowed: nothing here frees it, so whoever sets it must clear it before the state goes away.
ShaderState* g_ErrorShaderState = nullptr;
// Counts failed stages over one whole ChooseSubPrograms call, including every restart, not per
// stage.
constexpr int kMaxVariantRetries = 10;

// Truncated toward zero, then clamped.
uint8_t Clamped(float v, int lo, int hi)
{
    // With limits 0 and 10, 2.9 gives 2, 12.7 gives 10 and -3 gives 0, so a property value cannot
    // push a state outside its range.
    return uint8_t(std::clamp(int(v), lo, hi));
}

// A valid property name wins, and the number stored beside it is dropped.
FloatVal FromSerialized(const SerializedShaderFloatValue& v)
{
    FloatVal out;
    if (v.name.IsValid())
        out.name = v.name;
    else
        out.val = v.val;
    return out;
}

ShaderStencilStateDesc::OpDesc FromSerializedOp(const SerializedStencilOp& op)
{
    // Stored (pass, fail, zFail, comp); held as (comparison, pass, fail, depth fail).
    ShaderStencilStateDesc::OpDesc out;
    out.comp = FromSerialized(op.comp);
    out.pass = FromSerialized(op.pass);
    out.fail = FromSerialized(op.fail);
    out.zFail = FromSerialized(op.zFail);
    return out;
}

// Device ShaderType of each stage slot.
// Stack room for the values of one pass's stages, prepared for the device.
constexpr size_t kPreparedStagingBytes = 2048;

// Slot 0 maps to kShaderTypeCount, which is one past the end of arrays indexed by type, so loops
// that use this table start at stage 1.
const ShaderType kStageToShaderType[6] = {kShaderTypeCount, kShaderVertex, kShaderFragment,
                                          kShaderGeometry,  kShaderHull,   kShaderDomain};
} // namespace

void SetErrorShaderState(ShaderState* state)
{
    g_ErrorShaderState = state;
}

ShaderState* GetErrorShaderState()
{
    return g_ErrorShaderState;
}

// A named value found in neither sheet reads as 0; there is no fallback to the stored constant.
float FloatVal::Get(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals) const
{
    if (!name.IsValid())
        return val;
    const PropertyLocation loc = shaderprops::GetFloat(sheet, globals, name);
    return loc.data != nullptr ? *static_cast<const float*>(loc.data) : 0.0f;
}

// Without separate blending only target 0 is written, and the other entries keep what the caller
// put in them.
void ShaderBlendStateDesc::ToGfxBlendState(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals,
                                           GfxBlendState& out) const
{
    const int targets = separateMRTBlend ? 8 : 1;
    for (int i = 0; i < targets; ++i)
    {
        const Target& t = rt[i];
        GfxBlendRenderTarget& o = out.renderTarget[i];
        o.writeMask = Clamped(t.colMask.Get(sheet, globals), 0, 15);
        o.srcBlend = Clamped(t.srcBlend.Get(sheet, globals), 0, 10);
        o.dstBlend = Clamped(t.destBlend.Get(sheet, globals), 0, 10);
        o.srcBlendAlpha = Clamped(t.srcBlendAlpha.Get(sheet, globals), 0, 10);
        o.dstBlendAlpha = Clamped(t.destBlendAlpha.Get(sheet, globals), 0, 10);
        o.blendOp = Clamped(t.blendOp.Get(sheet, globals), 0, 35);
        o.blendOpAlpha = Clamped(t.blendOpAlpha.Get(sheet, globals), 0, 35);
    }
    out.separateMRTBlend = separateMRTBlend ? 1 : 0;
    out.alphaToMask = alphaToMask.Get(sheet, globals) != 0 ? 1 : 0;
}

void ShaderDepthStateDesc::ToGfxDepthState(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals,
                                           GfxDepthState& out) const
{
    out.depthWrite = zWrite.Get(sheet, globals) != 0 ? 1 : 0;
    out.depthFunc = Clamped(zTest.Get(sheet, globals), 0, 8);
}

void ShaderRasterStateDesc::ToGfxRasterState(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals,
                                             GfxRasterState& out) const
{
    out.cullMode = CullMode(Clamped(culling.Get(sheet, globals), 0, 2));
    out.depthBias = int32_t(offsetUnits.Get(sheet, globals));
    out.slopeScaledDepthBias = offsetFactor.Get(sheet, globals);
    // Truncated before clamping, so 0.5 turns depth clipping off, whereas zWrite and alphaToMask
    // count any value other than 0 as on.
    out.depthClip = Clamped(zClip.Get(sheet, globals), 0, 1);
}

// Needs the raster state already resolved, because the cull mode decides which side the shared
// operation replaces.
void ShaderStencilStateDesc::ToGfxStencilState(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals,
                                               const GfxRasterState& raster, GfxStencilState& out) const
{
    // Masks wrap to their low 8 bits instead of being clamped: 256 becomes 0 and -1 becomes 255.
    out.readMask = uint8_t(int(readMask.Get(sheet, globals)) & 0xFF);
    out.writeMask = uint8_t(int(writeMask.Get(sheet, globals)) & 0xFF);
    const OpDesc* front = &opFront;
    const OpDesc* back = &opBack;
    // The shared operation goes to the faces that are drawn: both sides when nothing is culled,
    // the back when front faces are culled, the front otherwise. A culled side keeps its own
    // description.
    if (!op.IsDefault())
    {
        if (raster.cullMode == kCullOff)
            front = back = &op;
        else if (raster.cullMode == kCullFront)
            back = &op;
        else
            front = &op;
    }
    // A side left at its defaults writes nothing, so the stencil test is switched on only when at
    // least one side is described.
    auto write = [&](const OpDesc& d, uint8_t& func, uint8_t& pass, uint8_t& fail, uint8_t& zfail)
    {
        if (d.IsDefault())
            return;
        func = Clamped(d.comp.Get(sheet, globals), 0, 8);
        pass = Clamped(d.pass.Get(sheet, globals), 0, 7);
        fail = Clamped(d.fail.Get(sheet, globals), 0, 7);
        zfail = Clamped(d.zFail.Get(sheet, globals), 0, 7);
        out.stencilEnable = 1;
    };
    write(*front, out.stencilFuncFront, out.stencilPassOpFront, out.stencilFailOpFront, out.stencilZFailOpFront);
    write(*back, out.stencilFuncBack, out.stencilPassOpBack, out.stencilFailOpBack, out.stencilZFailOpBack);
}

// Gives back the one count per stage that SetProgram took; a program lives on if others still hold
// it.
ShaderState::~ShaderState()
{
    for (Program*& p : m_Programs)
        if (p != nullptr)
        {
            p->Release();
            p = nullptr;
        }
}

// Copies the serialized values without resolving property names, since their values are known only
// when the pass is applied.
void ShaderState::FromSerializedShaderState(const SerializedShaderState& s, PropertyNamesSet* names)
{
    m_Raster.culling = FromSerialized(s.culling);
    m_Raster.offsetUnits = FromSerialized(s.offsetUnits);
    m_Raster.offsetFactor = FromSerialized(s.offsetFactor);
    m_Raster.zClip = FromSerialized(s.zClip);
    m_Depth.zTest = FromSerialized(s.zTest);
    m_Depth.zWrite = FromSerialized(s.zWrite);
    m_Blend.alphaToMask = FromSerialized(s.alphaToMask);
    m_Blend.separateMRTBlend = s.rtSeparateBlend;
    for (int i = 0; i < (s.rtSeparateBlend ? 8 : 1); ++i)
    {
        const SerializedShaderRTBlendState& in = s.rtBlend[i];
        ShaderBlendStateDesc::Target& t = m_Blend.rt[i];
        t.srcBlend = FromSerialized(in.srcBlend);
        t.destBlend = FromSerialized(in.destBlend);
        t.srcBlendAlpha = FromSerialized(in.srcBlendAlpha);
        t.destBlendAlpha = FromSerialized(in.destBlendAlpha);
        t.blendOp = FromSerialized(in.blendOp);
        t.blendOpAlpha = FromSerialized(in.blendOpAlpha);
        t.colMask = FromSerialized(in.colMask);
    }
    m_StencilRef = FromSerialized(s.stencilRef);
    m_Stencil.readMask = FromSerialized(s.stencilReadMask);
    m_Stencil.writeMask = FromSerialized(s.stencilWriteMask);
    m_Stencil.op = FromSerializedOp(s.stencilOp);
    m_Stencil.opFront = FromSerializedOp(s.stencilOpFront);
    m_Stencil.opBack = FromSerializedOp(s.stencilOpBack);
    m_ProgramGroupID = s.gpuProgramID;
    // In a shadow caster pass, offsets that are both the constant 1 are replaced by 0. Offsets
    // driven by a property, and those of other passes, are kept.
    if (m_Raster.offsetFactor.IsConstant(1) && m_Raster.offsetUnits.IsConstant(1) &&
        s.m_Tags.GetTag(shadertag::kLightMode) == shadertag::GetShaderTagID("SHADOWCASTER"))
        m_Raster.offsetFactor = m_Raster.offsetUnits = FloatVal(0.0f);
    // The stencil reference is registered here because FindPropsAffectingStateBlocks leaves it
    // out: it is not part of a state object but is read each time the pass is applied.
    if (names != nullptr && m_StencilRef.name.IsValid() && !m_StencilRef.name.IsBuiltin())
        names->insert(m_StencilRef.name.index);
}

void ShaderState::BuildDeviceStates(GfxDevice& device, const ShaderPropertySheet* sheet,
                                    const ShaderPropertySheet* globals, DeviceStates& out) const
{
    GfxBlendState blend;
    GfxDepthState depth;
    depth.depthWrite = 1;
    depth.depthFunc = kFuncLess;
    GfxRasterState raster;
    GfxStencilState stencil;
    m_Blend.ToGfxBlendState(sheet, globals, blend);
    m_Depth.ToGfxDepthState(sheet, globals, depth);
    m_Raster.ToGfxRasterState(sheet, globals, raster);
    // Has to follow the raster state; earlier, the sides would be picked from a cull mode that is
    // not resolved yet.
    m_Stencil.ToGfxStencilState(sheet, globals, raster, stencil);
    out.blend = device.CreateBlendState(blend);
    out.depth = device.CreateDepthState(depth);
    out.raster = device.CreateRasterState(raster);
    out.stencil = device.CreateStencilState(stencil);
}

// Returns false when the key is already present and leaves the existing states as they are, even
// if the sheets differ now. The first entry added matters most: ApplyShaderState falls back to it,
// and IsShaderStateSupported judges the pass by it.
bool ShaderState::AddDeviceStates(uint32_t key, const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals)
{
    for (const DeviceStates& s : m_DeviceStates)
        if (s.key == key)
            return false;
    DeviceStates states{key, nullptr, nullptr, nullptr, nullptr};
    BuildDeviceStates(GetGfxDevice(), sheet, globals, states);
    m_DeviceStates.push_back(states);
    return true;
}

// Rebuilds this pass's own list of properties and adds the missing ones to shaderList, which may
// already hold others.
void ShaderState::FindPropsAffectingStateBlocks(const ShaderPropertySheet* defaults, std::vector<int32_t>& shaderList)
{
    m_StateBlockProperties.clear();
    m_UsesUndeclaredProperties = false;
    auto visit = [&](const FloatVal& v)
    {
        // Constants and built-in names have no entry to look up in the material's defaults.
        if (!v.name.IsValid() || v.name.IsBuiltin())
            return;
        if (std::find(m_StateBlockProperties.begin(), m_StateBlockProperties.end(), v.name.index) ==
            m_StateBlockProperties.end())
            m_StateBlockProperties.push_back(v.name.index);
        // One property without a float default is enough to make ApplyShaderState build the states
        // anew on each call. Without a defaults sheet, every property visited counts as
        // undeclared.
        if (defaults == nullptr || defaults->FindPropertyIndex(v.name, kShaderPropFloat) < 0)
            m_UsesUndeclaredProperties = true;
    };
    // Targets 1 to 7 are visited only with separate blending, since otherwise their values are not
    // used.
    for (int i = 0; i < (m_Blend.separateMRTBlend ? 8 : 1); ++i)
    {
        const ShaderBlendStateDesc::Target& t = m_Blend.rt[i];
        for (const FloatVal* v :
             {&t.srcBlend, &t.destBlend, &t.srcBlendAlpha, &t.destBlendAlpha, &t.colMask, &t.blendOp, &t.blendOpAlpha})
            visit(*v);
    }
    for (const FloatVal* v :
         {&m_Blend.alphaToMask, &m_Depth.zWrite, &m_Depth.zTest, &m_Raster.culling, &m_Raster.offsetUnits,
          &m_Raster.offsetFactor, &m_Raster.zClip, &m_Stencil.readMask, &m_Stencil.writeMask})
        visit(*v);
    for (const ShaderStencilStateDesc::OpDesc* op : {&m_Stencil.op, &m_Stencil.opFront, &m_Stencil.opBack})
        for (const FloatVal* v : {&op->comp, &op->pass, &op->fail, &op->zFail})
            visit(*v);
    for (int32_t id : m_StateBlockProperties)
        if (std::find(shaderList.begin(), shaderList.end(), id) == shaderList.end())
            shaderList.push_back(id);
}

// Takes a count of its own, so the caller still has to release the one it holds. Stages outside 1
// to 5 and null programs are ignored.
void ShaderState::SetProgram(int stage, Program* program, const Shader*)
{
    if (program == nullptr || stage < 1 || stage > 5)
        return;
    // One stage without a usable variant makes the whole pass unsupported, and the slot keeps its
    // former program.
    if (!program->IsSupported())
    {
        m_Unsupported = true;
        return;
    }
    InsertUnsupportedVariants(*program);
    // Retained before the old program is released: if the same program is set again while its
    // count is 1, the other order would delete it.
    program->Retain();
    if (m_Programs[stage] != nullptr)
        m_Programs[stage]->Release();
    m_Programs[stage] = program;
    program->ComputeSupportsShadows();
    // A remembered selection may still name variants of the program just replaced.
    Program::InvalidateSelections();
}

// The program's list is copied under its own lock before this one is taken, so the two are not
// held together. Repeated calls append the same sets again; they are only searched for equality,
// so duplicates change no result.
void ShaderState::InsertUnsupportedVariants(const Program& program)
{
    const std::vector<ShaderKeywordSet> sets = program.GetUnsupportedVariants();
    m_UnsupportedLock.WriteLock();
    m_UnsupportedVariants.insert(m_UnsupportedVariants.end(), sets.begin(), sets.end());
    m_UnsupportedLock.WriteUnlock();
}

bool ShaderState::ShouldRemoveAnyUnsupportedPrograms() const
{
    m_UnsupportedLock.ReadLock();
    bool any = false;
    if (!m_UnsupportedVariants.empty())
        for (Program* p : m_Programs)
            if (p != nullptr && p->HasMatchingVariants(m_UnsupportedVariants))
                any = true;
    m_UnsupportedLock.ReadUnlock();
    return any;
}

// Works on a copy of the list, so this lock is not held while RemoveVariants waits for a program's
// cache. A stage that loses its last variant makes the pass unsupported.
void ShaderState::RemoveUnsupportedPrograms()
{
    if (!ShouldRemoveAnyUnsupportedPrograms())
        return;
    m_UnsupportedLock.ReadLock();
    const std::vector<ShaderKeywordSet> sets = m_UnsupportedVariants;
    m_UnsupportedLock.ReadUnlock();
    for (Program* p : m_Programs)
        if (p != nullptr)
        {
            p->RemoveVariants(sets);
            if (!p->IsSupported())
                m_Unsupported = true;
        }
}

bool ShaderState::IsShaderStateSupported() const
{
    if (m_Unsupported)
        return false;
    // Without a prebuilt blend state there is nothing to compare with the device, so the pass
    // counts as supported.
    if (m_DeviceStates.empty() || m_DeviceStates[0].blend == nullptr)
        return true;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GfxBlendState& blend = m_DeviceStates[0].blend->sourceState;
    if (blend.separateMRTBlend && !caps.m_HasSeparateMRTBlend)
        return false;
    for (int i = 0; i < (blend.separateMRTBlend ? 8 : 1); ++i)
    {
        const int op = blend.renderTarget[i].blendOp, opA = blend.renderTarget[i].blendOpAlpha;
        // Color and alpha operations are judged together: 3 and 4 need min/max support in either
        // place, and a color operation of 5 to 20 needs logic operations. From 21 up both must be
        // equal, so color 21 with alpha 0 fails here and color 0 with alpha 21 fails at the last
        // test.
        if (((op >= 3 && op <= 4) || (opA >= 3 && opA <= 4)) && !caps.m_HasBlendMinMax)
            return false;
        if (op >= 5 && op <= 20 && !caps.m_HasBlendLogicOps)
            return false;
        if (op >= 21 && (opA != op || !caps.m_HasAdvancedBlend))
            return false;
        if (op != opA && opA >= 21)
            return false;
    }
    return true;
}

// Asks the stages one after another and starts over when one fails. The failed flag stays set even
// if a later attempt finds every stage, so that ChooseSubPrograms still removes the variants that
// were marked.
bool ShaderState::SelectStages(const Shader* shader, SubPrograms& out, ShaderKeywordSet keywordSet, int& retries,
                               bool& failed, bool& fallBack)
{
    for (int i = 0; i < 6; ++i)
    {
        if (m_Programs[i] == nullptr)
        {
            out.programs[i] = nullptr;
            continue;
        }
        ShaderKeywordSet extra;
        ShaderSnippetResult result;
        (void)shader;
        out.programs[i] = m_Programs[i]->GetMatchingSubProgram(keywordSet, &extra, result);
        if (result != kShaderSnippetFailed)
            continue;
        // The sets are marked in all stages, not just the failing one, so that the stages do not
        // go on with variants whose counterpart is gone.
        for (Program* p : m_Programs)
            if (p != nullptr)
            {
                p->MarkVariantAsUnsupported(keywordSet);
                p->MarkVariantAsUnsupported(extra);
            }
        out = SubPrograms();
        ++retries;
        failed = true;
        // The loop's increment turns -1 into stage 0. At the tenth failure the loop simply goes
        // on, and fallBack tells the caller not to use what it collects.
        if (retries < kMaxVariantRetries)
            i = -1; // the stage loop starts over
        else
            fallBack = true;
    }
    return failed;
}

// Reads the last selection without a lock, using a sequence count that is odd while a writer is at
// work. False means only that the selection must be made anew, and out is then unchanged.
bool ShaderState::RecallSelection(const ShaderKeywordSet& keywords, SubPrograms& out) const
{
    // Acquire loads throughout: the closing sequence read cannot move before the copy.
    const uint32_t before = m_Remembered.sequence.load(std::memory_order_acquire);
    if ((before & 1u) != 0)
        return false;
    uint64_t words[4];
    // Four 64-bit words cover the 32 bytes of a keyword set; if the set grows, this copy, the one
    // in RememberSelection and the stored words must grow with it.
    std::memcpy(words, &keywords, sizeof(words));
    const auto& kw = m_Remembered.keywords;
    // The differences of all four words and of the generation are merged, so a single test rejects
    // other keywords as well as an outdated selection.
    const uint64_t differ = (kw[0].load(std::memory_order_acquire) ^ words[0]) |
                            (kw[1].load(std::memory_order_acquire) ^ words[1]) |
                            (kw[2].load(std::memory_order_acquire) ^ words[2]) |
                            (kw[3].load(std::memory_order_acquire) ^ words[3]) |
                            (m_Remembered.generation.load(std::memory_order_acquire) ^ Program::GetSelectionGeneration());
    if (differ != 0)
        return false;
    const auto& pr = m_Remembered.programs;
    SubPrograms found;
    found.programs[1] = pr[1].load(std::memory_order_acquire);
    found.programs[2] = pr[2].load(std::memory_order_acquire);
    found.programs[3] = pr[3].load(std::memory_order_acquire);
    found.programs[4] = pr[4].load(std::memory_order_acquire);
    found.programs[5] = pr[5].load(std::memory_order_acquire);
    // An unchanged count proves that no writer started during the copy. If it was 4 at the start,
    // a writer makes it 5 and then 6, and either value discards the copy.
    if (m_Remembered.sequence.load(std::memory_order_acquire) != before)
        return false;
    out = found;
    return true;
}

// Stores the selection for RecallSelection. The generation must be the one read before the stages
// were asked, not the current one.
void ShaderState::RememberSelection(uint64_t generation, const ShaderKeywordSet& keywords, const SubPrograms& programs)
{
    uint32_t sequence = m_Remembered.sequence.load(std::memory_order_relaxed);
    // Only the thread that moves the count from even to odd may write. The others give up instead
    // of waiting, since losing this shortcut costs no more than another selection.
    if ((sequence & 1u) != 0 ||
        !m_Remembered.sequence.compare_exchange_strong(sequence, sequence + 1, std::memory_order_acquire))
        return;
    // Release stores: a reader that sees any new value also sees the odd count.
    uint64_t words[4];
    std::memcpy(words, &keywords, sizeof(words));
    m_Remembered.generation.store(generation, std::memory_order_release);
    for (int i = 0; i < 4; ++i)
        m_Remembered.keywords[i].store(words[i], std::memory_order_release);
    for (int i = 1; i < 6; ++i)
        m_Remembered.programs[i].store(programs.programs[i], std::memory_order_release);
    m_Remembered.sequence.store(sequence + 2, std::memory_order_release);
}

bool ShaderState::FindSubProgramsToUse(const Shader* shader, SubPrograms& out, const ShaderPassContext& context)
{
    if (RecallSelection(context.keywords, out))
        return true;
    return ChooseSubPrograms(shader, out, context);
}

// Returns true when out holds this pass's own variants and false when it holds the error programs,
// or nothing if there are none. Choosing can also shrink the programs, as variants that failed to
// compile are removed for good.
bool ShaderState::ChooseSubPrograms(const Shader* shader, SubPrograms& out, const ShaderPassContext& context)
{
    // Read before any stage is asked, so a change made meanwhile leaves what is remembered stale.
    const uint64_t generation = Program::GetSelectionGeneration();
    int retries = 0;
    bool failed = false, fallBack = false;
    SelectStages(shader, out, context.keywords, retries, failed, fallBack);
    bool useError = false;
    if (failed)
    {
        // Each round gathers the stages' unsupported sets, removes the matching variants and
        // selects again. It ends when nothing is left to remove, which lets the latest selection
        // stand, or when the retries are used up.
        while (true)
        {
            for (Program* p : m_Programs)
                if (p != nullptr)
                    InsertUnsupportedVariants(*p);
            if (!ShouldRemoveAnyUnsupportedPrograms())
            {
                useError = fallBack || m_Unsupported;
                break;
            }
            // Removal also empties each program's cache, which could otherwise still answer with a
            // variant that was cached before its set was marked.
            RemoveUnsupportedPrograms();
            fallBack |= m_Unsupported;
            if (retries >= kMaxVariantRetries)
            {
                useError = true;
                break;
            }
            SelectStages(shader, out, context.keywords, retries, failed, fallBack);
        }
    }
    else
        useError = fallBack;
    // A fragment program of this kind cannot be used without a vertex program, so the pass goes to
    // the error programs.
    if (!useError && out.programs[1] == nullptr && out.programs[2] != nullptr &&
        out.programs[2]->GetGpuProgram() != nullptr && out.programs[2]->GetGpuProgram()->m_ImplType == 6)
        useError = true;
    if (!useError)
    {
        // Without a vertex stage the choice also rests on the fragment program's
        // compiled kind, which may still change; such passes choose every time.
        if (out.programs[1] != nullptr)
            RememberSelection(generation, context.keywords, out);
        return true;
    }
    // The shader draws with the error programs now and is swapped at the end of the frame.
    if (failed)
        Shader::MarkShaderStateNotSupported(shader);
    else
        Shader::MarkShaderHasErrors(shader);
    // Drops the stages already chosen, so they are not mixed with the error programs.
    out = SubPrograms();
    // The returned shader is ignored; the error state is read again afterwards, and if it is still
    // null, out stays empty.
    if (GetErrorShaderState() == nullptr)
        Shader::GetDefault();
    ShaderState* error = GetErrorShaderState();
    // The error pass cannot stand in for itself.
    if (error != nullptr && error != this)
        for (int i = 0; i < 6; ++i)
        {
            Program* p = error->m_Programs[i];
            if (p != nullptr && p->GetSubProgramCount() > 0)
            {
                // Takes the first variant whatever the keywords are, and compiles it here because
                // it bypasses GetMatchingSubProgram.
                out.programs[i] = p->GetSubProgram(0);
                out.programs[i]->EnsureCompiled();
            }
        }
    return false;
}

// Binds the programs first and the fixed states after them. The result of the selection is not
// tested, because out already holds the error programs when the pass's own could not be used.
// Returns the vertex channel mask, or all bits when there is no vertex program.
uint32_t ShaderState::ApplyShaderState(uint32_t key, const ShaderPropertySheet* sheet, const ShaderPassContext& context,
                                       const Shader* shader, SubPrograms* outPrograms)
{
    SubPrograms programs;
    FindSubProgramsToUse(shader, programs, context);
    if (outPrograms != nullptr)
        *outPrograms = programs;
    GfxDevice& device = GetGfxDevice();
    const ShaderPropertySheet* globals = context.globals;
    // A threadable device receives values already resolved into bytes; any other is given the
    // sheets and resolves them itself.
    if (device.IsThreadable())
    {
        GpuProgram* gpu[kShaderTypeCount] = {};
        const GpuProgramParameters* params[kShaderTypeCount] = {};
        const uint8_t* data[kShaderTypeCount] = {};
        // The device reads the prepared values before SetShadersThreadable returns,
        // so every stage's values go one after another into one buffer that starts
        // on the stack; only a set larger than the usual few hundred bytes grows
        // into the temporary allocator.
        alignas(16) uint8_t staging[kPreparedStagingBytes];
        dynamic_array<uint8_t> prepared(kMemTempAlloc);
        prepared.assign_external(staging, staging + sizeof(staging));
        prepared.resize_buffer(0);
        size_t offsets[kShaderTypeCount] = {};
        for (int stage = 1; stage < 6; ++stage)
        {
            SubProgram* sp = programs.programs[stage];
            if (sp == nullptr)
                continue;
            const int type = kStageToShaderType[stage];
            gpu[type] = sp->GetGpuProgram();
            params[type] = sp->m_Parameters;
            // An offset is kept instead of a pointer because the buffer may still move. A stage
            // that ends at byte 70 is padded to 80, where the next one starts.
            offsets[type] = prepared.size();
            sp->m_Parameters->PrepareValues(sheet, globals, prepared, 0, nullptr, nullptr);
            // Each stage's values start on 16 bytes, as they did in buffers of their own.
            prepared.resize_buffer((prepared.size() + 15) & ~size_t(15));
        }
        // Only now: a set that outgrew the stack moved the earlier stages along.
        for (int type = 0; type < kShaderTypeCount; ++type)
            if (params[type] != nullptr)
                data[type] = prepared.data() + offsets[type];
        static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(gpu, params, data);
    }
    else
        device.SetShadersMainThread(programs, sheet, globals);

    // Read only after selection, because compiling a variant can replace its mask.
    const uint32_t channels = programs.programs[1] != nullptr ? programs.programs[1]->m_ChannelMask : 0xFFFFFFFFu;
    DeviceStates states{key, nullptr, nullptr, nullptr, nullptr};
    // Prebuilt states are used only when every property behind them has a default. Otherwise, or
    // when none were prebuilt, they are resolved from the sheets of this call.
    if (m_UsesUndeclaredProperties || m_DeviceStates.empty())
        BuildDeviceStates(device, sheet, globals, states);
    else
    {
        // A key that was never added gets the first prebuilt states.
        states = m_DeviceStates[0];
        for (const DeviceStates& s : m_DeviceStates)
            if (s.key == key)
            {
                states = s;
                break;
            }
    }
    const int stencilRef = int(m_StencilRef.Get(sheet, globals));
    device.SetBlendState(states.blend);
    device.SetDepthState(states.depth);
    device.SetRasterState(states.raster);
    // The reference value is passed on even when the stencil state is skipped, so the device still
    // learns of it.
    if (context.stencilStateEnabled)
        device.SetStencilState(states.stencil, stencilRef);
    else
        device.SetStencilRefWhenStencilWasSkipped(stencilRef);
    return channels;
}
} // namespace Tintwork
