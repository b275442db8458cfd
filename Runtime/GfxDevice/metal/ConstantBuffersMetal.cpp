/*
 * Lays registered buffers out in one block per kind; a binding's bytes sit at area offset plus
 * block offset plus binding offset. Registration marks the block as needing a layout, the first
 * write or bind allocates it, and binding marks it bound. From then on a changing write moves the
 * whole block to a fresh range, which has to be bound again. Register the buffers of a program set
 * before writing, because a new layout starts with undefined contents.
 */
#include "Runtime/GfxDevice/metal/ConstantBuffersMetal.h"

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace constant_buffers_metal_detail
{
// Reservations are rounded up to this, so a block can be copied many times before it needs new
// memory: a 192-byte block fits 1365 times into 262144 bytes.
const uint32_t kAreaGranule = 0x40000;
const uint32_t kLayoutAlignment = 64;

// Works for a multiple that is not a power of two. 100 rounded to 64 is 163 / 64 * 64 = 128; 64
// stays 64 and 0 stays 0. The multiple must not be zero.
uint32_t RoundUp(uint32_t value, uint32_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// Rounds to nearest with ties to even. 1.0f is 0x3F800000; adding 0xFFF, subtracting 0x38000000
// and shifting by 13 gives 0x3C00.
uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t absolute = bits & 0x7FFFFFFFu;
    // Infinity and NaN share the top exponent; a NaN gets a mantissa bit so it does not turn into
    // infinity.
    if (absolute >= 0x7F800000u)
        return uint16_t(sign | 0x7C00u | (absolute > 0x7F800000u ? 0x200u : 0u));
    // This pattern is 65520, halfway between the largest half, 65504, and the next step, 65536;
    // the tie goes up.
    if (absolute >= 0x477FF000u)
        return uint16_t(sign | 0x7C00u); // overflows to infinity
    if (absolute < 0x38800000u)
    {
        // Subnormal half (or zero), rounded to nearest.
        const float magnitude = std::fabs(value) * 16777216.0f; // 2^24
        // Scaling by 2^24 counts in units of the smallest subnormal. A result of 1024 is 0x0400,
        // which is the smallest normal half, so the carry needs no special case.
        return uint16_t(sign | uint32_t(std::lrint(magnitude)));
    }
    // Adding the lowest kept bit breaks ties to even: a remainder of exactly 0x1000 carries when
    // that bit is 1 and is dropped when it is 0.
    const uint32_t rounded = absolute + 0x00000FFFu + ((absolute >> 13) & 1u);
    // 0x38000000 is the exponent bias difference, 127 - 15 = 112, in the float's exponent
    // position.
    return uint16_t(sign | ((rounded - 0x38000000u) >> 13));
}

// Truncation toward zero; values outside the 32-bit range saturate and NaN gives 0.
int32_t TruncateToInt32(float value)
{
    if (!(value == value))
        return 0;
    // As a float this literal is 2147483648, so the cast below receives values it can represent;
    // converting an out-of-range float is undefined in C++.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}
} // namespace constant_buffers_metal_detail

using namespace constant_buffers_metal_detail;

// Name ids of the device blocks: fixed negative ids no property name takes.
const uint64_t ConstantBuffersMetal::kDrawCallInfoKey = uint64_t(0xFFFFFFF0u) | (uint64_t(16) << 32);
// The low word is the id and the high word the byte size, the same packing
// OverrideConstantBufferSize rewrites.
const uint64_t ConstantBuffersMetal::kStereoGlobalsKey = uint64_t(0xFFFFFFF1u) | (uint64_t(1088) << 32);
const uint64_t ConstantBuffersMetal::kStereoEyeIndexKey = uint64_t(0xFFFFFFF2u) | (uint64_t(16) << 32);

void ConstantBuffersMetal::Clear()
{
    for (ScratchBlock& block : m_Blocks)
        block = ScratchBlock();
    m_Bindings.clear();
}

// Gives the ordinary block a new area, while the other two kinds go on inside the area they have.
// Registrations are dropped too, so programs must be set again before constants can be written.
void ConstantBuffersMetal::Reset()
{
    ScratchBlock& ordinary = m_Blocks[kMetalCbOrdinary];
    ordinary.area = MetalScratchBufferArea();
    if (m_Scratch != nullptr)
        m_Scratch->Reserve(kAreaGranule, &ordinary.area, kLayoutAlignment);
    ordinary.blockOffset = ordinary.blockSize = ordinary.endPosition = 0;
    for (MetalCbType type : {kMetalCbInstancing, kMetalCbPerDraw})
    {
        // Steps past the last contents, which earlier draws may still read. Zeroing the size keeps
        // AllocateScratchBlock from stepping a second time: offset 256 with size 128 becomes 384
        // with size 0.
        m_Blocks[type].blockOffset += m_Blocks[type].blockSize;
        m_Blocks[type].blockSize = 0;
    }
    ClearBindings();
}

// Areas and block offsets survive, so the next program set's layout starts behind the bytes of the
// previous one.
void ConstantBuffersMetal::ClearBindings()
{
    m_Bindings.clear();
    for (ScratchBlock& block : m_Blocks)
        block.state = kIdle;
    m_DrawCallInfoIndex = m_StereoGlobalsIndex = m_StereoEyeIndexIndex = -1;
}

// A zero size makes the next allocation or copy reserve new memory. Buffer and contents stay, so
// DuplicateScratchBlock can still read the old values.
void ConstantBuffersMetal::ResetScratchArea()
{
    for (ScratchBlock& block : m_Blocks)
        block.area.size = 0;
}

void ConstantBuffersMetal::SyncScratchArea()
{
    for (ScratchBlock& block : m_Blocks)
        if (block.area.buffer && block.area.size != 0 && block.endPosition != block.area.offset + block.area.size)
            block.endPosition = block.area.offset + block.area.size;
}

// The bytes remain valid, so BindBuffers merely binds them again. A separate state from kWritten
// is needed because earlier draws may use these bytes and a write must still copy first.
void ConstantBuffersMetal::OnBufferStatesInvalidated()
{
    for (ScratchBlock& block : m_Blocks)
        if (block.state == kBound)
            block.state = kBindingsLost;
}

void ConstantBuffersMetal::RegisterConstantBuffer(uint64_t key, uint32_t size, bool instancing, ShaderType stage,
                                                  int bindIndex)
{
    // A buffer declared by several stages is one binding with a slot per stage, so the stages
    // share its bytes. Size and kind come from the first registration.
    const int existing = FindCbIndex(key);
    if (existing >= 0)
    {
        if (stage >= 0 && stage < kShaderTypeCount)
            m_Bindings[existing].bindIndex[stage] = bindIndex;
        return;
    }
    BindingInfo info{};
    info.key = key;
    info.size = size;
    // The instancing flag wins over the reserved per-draw keys.
    info.type = instancing                                               ? kMetalCbInstancing
                : (key == kDrawCallInfoKey || key == kStereoEyeIndexKey) ? kMetalCbPerDraw
                                                                         : kMetalCbOrdinary;
    // -1 marks a stage that does not use the buffer; BindOne skips it.
    for (int32_t& index : info.bindIndex)
        index = -1;
    if (stage >= 0 && stage < kShaderTypeCount)
        info.bindIndex[stage] = bindIndex;
    const int position = int(m_Bindings.size());
    if (key == kDrawCallInfoKey)
        m_DrawCallInfoIndex = position;
    else if (key == kStereoEyeIndexKey)
        m_StereoEyeIndexIndex = position;
    else if (key == kStereoGlobalsKey)
        m_StereoGlobalsIndex = position;
    m_Bindings.push_back(info);
    // One more binding changes the block's size, so the whole block is laid out anew and earlier
    // values are not carried over.
    m_Blocks[info.type].state = kLayoutNeeded;
}

// The key contains the size, so the same id with another size is a different buffer.
int ConstantBuffersMetal::FindCbIndex(uint64_t key) const
{
    for (size_t i = 0; i < m_Bindings.size(); ++i)
        if (m_Bindings[i].key == key)
            return int(i);
    return -1;
}

// Changes the key as well: later lookups need the new size in the high word. The block's written
// values are lost with its layout.
void ConstantBuffersMetal::OverrideConstantBufferSize(uint64_t key, uint32_t size)
{
    const int index = FindCbIndex(key);
    if (index < 0)
        return;
    BindingInfo& binding = m_Bindings[index];
    binding.key = (binding.key & 0xFFFFFFFFull) | (uint64_t(size) << 32);
    binding.size = size;
    m_Blocks[binding.type].state = kLayoutNeeded;
}

void ConstantBuffersMetal::AllocateScratchBlock(MetalCbType type)
{
    ScratchBlock& block = m_Blocks[type];
    // Moves behind the previous layout instead of overwriting it, since draws already encoded may
    // read it.
    block.blockOffset += block.blockSize;
    block.blockSize = 0;
    uint32_t running = 0;
    for (BindingInfo& binding : m_Bindings)
    {
        if (binding.type != type)
            continue;
        binding.offset = running;
        // Sizes 100 and 64 get offsets 0 and 128, and the block becomes 192 bytes.
        running += RoundUp(binding.size, kLayoutAlignment);
    }
    block.blockSize = running;
    EnsureBlockAllocated(block);
    // Set even when no memory could be reserved; writers therefore test the contents pointer as
    // well.
    block.state = kWritten;
}

void ConstantBuffersMetal::EnsureBlockAllocated(ScratchBlock& block)
{
    if (block.area.buffer && block.area.size >= block.blockOffset + block.blockSize)
        return;
    // The area keeps its buffer reference when the new range is in the same buffer.
    block.area.contents = nullptr;
    block.area.offset = block.area.size = 0;
    // The lower bound of 1 makes an empty block reserve a full granule rather than zero bytes.
    if (m_Scratch == nullptr || m_Scratch->Reserve(RoundUp(std::max(block.blockSize, 1u), kAreaGranule), &block.area,
                                                   kLayoutAlignment) == nullptr)
        block.area = MetalScratchBufferArea();
    block.blockOffset = 0;
    block.endPosition = 0;
}

void ConstantBuffersMetal::DuplicateScratchBlock(ScratchBlock& block, bool keepContents)
{
    // Taken before the offset moves; afterwards the block describes the new range.
    const uint8_t* old = !keepContents                    ? nullptr
                         : block.area.contents != nullptr ? block.area.contents + block.area.offset + block.blockOffset
                                                          : nullptr;
    const uint32_t size = block.blockSize;
    block.blockOffset += size;
    // The new range follows the old one, or is in another buffer: they never overlap.
    if (block.area.contents != nullptr && block.area.size >= block.blockOffset + size)
    {
        if (old != nullptr)
            std::memcpy(block.area.contents + block.area.offset + block.blockOffset, old, size);
    }
    else
    {
        // Held while copying out of it.
        const MTLRef<MTLBuffer> oldBuffer = block.area.buffer;
        EnsureBlockAllocated(block);
        if (block.area.contents != nullptr && old != nullptr && size != 0)
            std::memcpy(block.area.contents + block.area.offset + block.blockOffset, old, size);
    }
    block.state = kWritten;
}

// The pointer goes stale when a later write moves the block, even a write to another binding of
// the same kind.
const uint8_t* ConstantBuffersMetal::GetBindingData(int index) const
{
    if (index < 0 || size_t(index) >= m_Bindings.size())
        return nullptr;
    const BindingInfo& binding = m_Bindings[index];
    const ScratchBlock& block = m_Blocks[binding.type];
    return block.area.contents != nullptr ? block.area.contents + block.area.offset + block.blockOffset + binding.offset
                                          : nullptr;
}

bool ConstantBuffersMetal::WriteConstant(int index, uint32_t offset, const void* data, uint32_t length)
{
    if (index < 0 || size_t(index) >= m_Bindings.size() || data == nullptr)
        return false;
    const BindingInfo& binding = m_Bindings[index];
    // The sum is 64-bit: offset 0xFFFFFFF0 plus 32 would wrap to 16 in 32 bits and pass the test.
    if (uint64_t(offset) + length > binding.size)
    {
        // Offsets and sizes come from blobs and callers: never write past the binding.
        if (!m_OverrunLogged)
            ErrorStringMsg("Metal: constant write of %u bytes at offset %u exceeds the %u-byte buffer; ignored", length,
                           offset, binding.size);
        m_OverrunLogged = true;
        return false;
    }
    ScratchBlock& block = m_Blocks[binding.type];
    if (block.state == kIdle)
        return false;
    if (block.state == kLayoutNeeded)
        AllocateScratchBlock(binding.type);
    if (block.area.contents == nullptr)
        return false;
    uint8_t* destination = block.area.contents + block.area.offset + block.blockOffset + binding.offset + offset;
    if (block.state == kBound || block.state == kBindingsLost)
    {
        // Rewriting an equal small value would otherwise cost a block copy and a rebind.
        if (length <= 64 && std::memcmp(destination, data, length) == 0)
            return false;
        // The old bytes can be dropped when the write spans the whole block. A 100-byte binding
        // alone has a 128-byte block, so even a full write of it copies.
        DuplicateScratchBlock(block, !(offset == 0 && binding.offset == 0 && length == block.blockSize));
        if (block.area.contents == nullptr)
            return false;
        // The block has moved, so the earlier address points at the bytes that must stay
        // unchanged.
        destination = block.area.contents + block.area.offset + block.blockOffset + binding.offset + offset;
    }
    std::memcpy(destination, data, length);
    return true;
}

void ConstantBuffersMetal::BindOne(MetalBufferBinder& binder, const BindingInfo& binding)
{
    const ScratchBlock& block = m_Blocks[binding.type];
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        if (binding.bindIndex[stage] >= 0)
            binder.BindBuffer(ShaderType(stage), binding.bindIndex[stage], block.area.buffer.get(),
                              block.area.offset + block.blockOffset + binding.offset);
}

void ConstantBuffersMetal::BindBuffers(MetalBufferBinder& binder)
{
    // Buffers nobody wrote are laid out as well, so their slots get bound.
    for (MetalCbType type : {kMetalCbOrdinary, kMetalCbInstancing})
        if (m_Blocks[type].state == kLayoutNeeded)
            AllocateScratchBlock(type);
    for (const BindingInfo& binding : m_Bindings)
    {
        const BlockState state = m_Blocks[binding.type].state;
        if (binding.type != kMetalCbPerDraw && (state == kWritten || state == kBindingsLost))
            BindOne(binder, binding);
    }
    // Done after the loop because bindings of one kind share the state; changing it earlier would
    // skip the rest of them.
    for (MetalCbType type : {kMetalCbOrdinary, kMetalCbInstancing})
        if (m_Blocks[type].state != kIdle)
            m_Blocks[type].state = kBound;
}

void ConstantBuffersMetal::BindPerDrawBuffer(MetalBufferBinder& binder)
{
    ScratchBlock& block = m_Blocks[kMetalCbPerDraw];
    if (block.state == kIdle || block.state == kBound)
        return;
    if (block.state == kLayoutNeeded)
        AllocateScratchBlock(kMetalCbPerDraw);
    for (int index : {m_DrawCallInfoIndex, m_StereoEyeIndexIndex})
        if (index >= 0)
            BindOne(binder, m_Bindings[index]);
    block.state = kBound;
}

// Stores pointers, not copies, so the snapshot is good only while that scratch memory lives and is
// not written in place.
void ConstantBuffersMetal::RecordBufferContent(Content& content) const
{
    for (int i = 0; i < 3; ++i)
    {
        const ScratchBlock& block = m_Blocks[i];
        const bool live = block.state >= kWritten && block.area.contents != nullptr;
        content.data[i] = live ? block.area.contents + block.area.offset + block.blockOffset : nullptr;
        content.size[i] = live ? block.blockSize : 0;
    }
}

void ConstantBuffersMetal::RestoreBufferContent(const Content& content)
{
    for (int i = 0; i < 3; ++i)
    {
        if (content.data[i] == nullptr)
            continue;
        if (m_Blocks[i].state == kLayoutNeeded)
            AllocateScratchBlock(MetalCbType(i));
        ScratchBlock& block = m_Blocks[i];
        // A different size means another layout, so that block is left alone. The snapshot may
        // point at these very bytes, hence memmove.
        if (content.size[i] == block.blockSize && block.area.contents != nullptr)
            std::memmove(block.area.contents + block.area.offset + block.blockOffset, content.data[i], content.size[i]);
    }
}

void ConstantBuffersMetal::UpdateDrawCallInfoBuffer(MetalBufferBinder& binder, uint32_t firstInstance,
                                                    uint32_t instanceCount)
{
    if (m_DrawCallInfoIndex >= 0)
    {
        // Repeated values, such as (0, 1, 0, 0) for two plain draws, compare equal in
        // WriteConstant, so the block stays bound and the bind below returns at once.
        const uint32_t info[4] = {firstInstance, std::max(instanceCount, 1u), 0, 0};
        WriteConstant(m_DrawCallInfoIndex, 0, info, sizeof(info));
    }
    BindPerDrawBuffer(binder);
}

// The offset is in bytes but the count is in elements, packed without padding; three halves take 6
// bytes.
void WriteToCB(ConstantBuffersMetal& cbs, int index, int type, uint32_t offset, const float* values, uint32_t count)
{
    if (index == -1 || values == nullptr || count == 0)
        return;
    switch (type)
    {
    case kShaderParamFloat:
        cbs.WriteConstant(index, offset, values, 4 * count);
        return;
    case kShaderParamBool:
    {
        std::vector<uint8_t> bytes(count);
        for (uint32_t i = 0; i < count; ++i)
            bytes[i] = values[i] != 0.0f ? 1 : 0;
        cbs.WriteConstant(index, offset, bytes.data(), count);
        return;
    }
    case kShaderParamHalf:
    {
        std::vector<uint16_t> halves(count);
        for (uint32_t i = 0; i < count; ++i)
            halves[i] = FloatToHalf(values[i]);
        cbs.WriteConstant(index, offset, halves.data(), 2 * count);
        return;
    }
    case kShaderParamShort:
    {
        std::vector<uint16_t> shorts(count);
        // Keeps the low 16 bits instead of saturating: 70000 is stored as 4464 and -1 as 0xFFFF.
        for (uint32_t i = 0; i < count; ++i)
            shorts[i] = uint16_t(uint32_t(TruncateToInt32(values[i])) & 0xFFFFu);
        cbs.WriteConstant(index, offset, shorts.data(), 2 * count);
        return;
    }
    default:
    {
        std::vector<int32_t> ints(count);
        for (uint32_t i = 0; i < count; ++i)
            ints[i] = TruncateToInt32(values[i]);
        cbs.WriteConstant(index, offset, ints.data(), 4 * count);
        return;
    }
    }
}
