/*
 * Writes blocks and relative pointers into a growing byte array. The Transfer templates call Push
 * to open a block at the blob's end, the write functions fill it through the top entry of
 * m_Context, and Pop closes it. For a pointer, TransferPtrImpl stores the distance to where the
 * next block will start and sets m_PushPending; once the target is transferred, ReduceCopyImpl may
 * drop it in favour of equal earlier bytes. Blocks are kept as offsets, since growing the blob can
 * move its storage.
 */
#include "Runtime/Serialize/BlobWrite.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>

namespace blob_write_detail
{
bool TargetUses64BitOffsetPtr(BuildTargetPlatform target)
{
    return target == kBuildTargetStandaloneWindows64 || target == kBuildTargetStandaloneLinux64 ||
           target == kBuildTargetStandaloneLinuxUniversal || target == kBuildNoTargetPlatform;
}

// Swapping reverses the whole run of size bytes, so a call must cover exactly one scalar: 01 02 03
// 04 becomes 04 03 02 01.
void CopySwapped(uint8_t* destination, const void* source, size_t size, bool swap)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    if (!swap)
    {
        std::memcpy(destination, bytes, size);
        return;
    }
    for (size_t i = 0; i < size; ++i)
        destination[i] = bytes[size - 1 - i];
}
} // namespace blob_write_detail

// m_PushPending starts true so that the root transfer opens the first block.
BlobWrite::BlobWrite(container_type& blob, uint32_t flags, BuildTargetPlatform targetPlatform)
    : m_Flags(flags), m_UserData(0), m_MemLabelWord(0), m_Blob(blob), m_TargetPlatform(targetPlatform),
      m_PushPending(true), m_ReduceCopy(false),
      m_Use64BitOffsetPtr(blob_write_detail::TargetUses64BitOffsetPtr(targetPlatform)),
      m_SwapEndianess((flags & kSwapEndianess) != 0), m_Context(kMemTempAlloc), m_Reductions(0), m_MaxAlignment(1)
{
}

// With 20 bytes in the blob, a 24-byte block aligned to 16 starts at 32 and the blob grows to 56.
// Clearing m_PushPending makes the fields that follow write into this block instead of opening
// their own.
void BlobWrite::Push(size_t size, const void* source, size_t alignment)
{
    const size_t offset = blob_detail::AlignUp(m_Blob.size(), alignment);
    m_Blob.resize_initialized(offset + size);
    m_Context.push_back(TypeContext{offset, 0, source, size});
    m_PushPending = false;
    m_MaxAlignment = std::max(m_MaxAlignment, alignment);
}

void BlobWrite::Pop()
{
    if (m_Context.empty())
    {
        ErrorString("BlobWrite: block stack underflow");
        return;
    }
    m_Context.pop_back();
}

void BlobWrite::AlignPosition(size_t alignment)
{
    if (m_Context.empty())
        return;
    TypeContext& context = m_Context.back();
    // Alignment applies to the offset in the blob, not in the block: block offset 8, position 4
    // and alignment 16 give 16 - 8 = 8.
    context.position = blob_detail::AlignUp(context.blockOffset + context.position, alignment) - context.blockOffset;
}

void BlobWrite::WriteBasic(const void* value, size_t size)
{
    if (m_Context.empty())
        return;
    TypeContext& context = m_Context.back();
    if (context.position + size > context.size)
    {
        ErrorString("BlobWrite: a field lies past the end of its block; the structure's layout and size disagree");
        return;
    }
    blob_write_detail::CopySwapped(m_Blob.data() + context.blockOffset + context.position, value, size,
                                   m_SwapEndianess);
    context.position += size;
}

// Each 4-byte lane is written on its own, so swapping reverses the bytes inside a lane but keeps
// the lane order.
void BlobWrite::WriteVector16(const void* value)
{
    const uint8_t* lanes = static_cast<const uint8_t*>(value);
    for (int lane = 0; lane < 4; ++lane)
        WriteBasic(lanes + lane * 4, 4);
}

void BlobWrite::WritePtrValueAtLocation(size_t location, int64_t value)
{
    const size_t width = m_Use64BitOffsetPtr ? 8 : 4;
    if (location + width > m_Blob.size())
    {
        ErrorString("BlobWrite: offset pointer location lies past the blob");
        return;
    }
    if (m_Use64BitOffsetPtr)
    {
        blob_write_detail::CopySwapped(m_Blob.data() + location, &value, 8, m_SwapEndianess);
    }
    else
    {
        int32_t narrow = int32_t(value);
        blob_write_detail::CopySwapped(m_Blob.data() + location, &narrow, 4, m_SwapEndianess);
    }
}

void BlobWrite::TransferPtrImpl(bool isNonNull, ReduceCopyData* reduce, size_t alignment)
{
    if (m_Context.empty())
        return;
    TypeContext& context = m_Context.back();
    const size_t location = context.blockOffset + context.position;
    // Must match the offset the target's Push will compute, which holds because nothing is
    // appended in between. A pointer at 16 in a 40-byte blob, with a target aligned to 16, stores
    // 48 - 16 = 32.
    const size_t targetStart = blob_detail::AlignUp(m_Blob.size(), alignment);
    const size_t width = m_Use64BitOffsetPtr ? 8 : 4;
    if (context.position + width > context.size)
    {
        ErrorString("BlobWrite: a field lies past the end of its block; the structure's layout and size disagree");
        isNonNull = false;
    }
    else
    {
        WritePtrValueAtLocation(location, isNonNull ? int64_t(targetStart) - int64_t(location) : 0);
        context.position += width;
    }
    if (reduce != nullptr)
    {
        // For a null pointer ptrPosition stays kNone, which tells ReduceCopyImpl that there is no
        // target to compare.
        if (isNonNull)
        {
            reduce->ptrPosition = location;
            reduce->blockStart = targetStart;
            reduce->blobSizeBefore = m_Blob.size();
        }
        reduce->reductionsBefore = m_Reductions;
        reduce->maxAlignmentBefore = m_MaxAlignment;
    }
    // The target's subtree starts its own alignment record.
    m_MaxAlignment = 1;
    m_PushPending = isNonNull;
}

void BlobWrite::ReduceCopyImpl(const ReduceCopyData& reduce, size_t alignment)
{
    // Merged before the early returns, so an enclosing pointer sees this subtree's alignment even
    // when nothing is dropped.
    const size_t subtreeAlignment = std::max(m_MaxAlignment, alignment);
    m_MaxAlignment = std::max(reduce.maxAlignmentBefore, subtreeAlignment);
    // A target with no block (null or refused) leaves push-pending cleared for the next field.
    m_PushPending = false;
    if (!m_ReduceCopy || reduce.ptrPosition == ReduceCopyData::kNone)
        return;
    // A pointer inside the new bytes that was already redirected backwards is
    // relative to where it lies: the same bytes elsewhere would point elsewhere.
    if (m_Reductions != reduce.reductionsBefore)
        return;

    const size_t start = reduce.blockStart;
    const size_t end = m_Blob.size();
    if (start >= end)
        return;
    const size_t length = end - start;
    // Candidates keep the subtree's strictest alignment and lie wholly before the
    // new bytes, which are about to be dropped.
    for (size_t candidate = 0; candidate + length <= start; candidate += subtreeAlignment)
    {
        // With start 64, length 16 and alignment 16, offsets 0, 16, 32 and 48 are tried. A match
        // at 16 for a pointer at 48 stores -32.
        if (std::memcmp(m_Blob.data() + candidate, m_Blob.data() + start, length) != 0)
            continue;
        WritePtrValueAtLocation(reduce.ptrPosition, int64_t(candidate) - int64_t(reduce.ptrPosition));
        m_Blob.resize_initialized(reduce.blobSizeBefore);
        // Makes the reductionsBefore check stop enclosing pointers from being reduced.
        ++m_Reductions;
        return;
    }
}
