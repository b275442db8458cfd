/*
 * Streams texture pixels from files to the graphics device in the background.
 * UploadStreamingTexture queues an instruction and returns a fence; each AsyncResourceUpload step
 * then collects finished reads, uploads their pixels within a time budget, resizes the ring buffer
 * if it is idle and starts new reads into it. Retire ends an instruction by giving back its ring
 * bytes and raising its counter, which is what HasCompleted looks at. The counts of queued, issued
 * and completed instructions decide when the ring may be replaced or freed.
 */
#include "Runtime/Graphics/Texture/AsyncTextureUpload.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureQuality.h"
#include "Runtime/Graphics/Texture/TextureSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{
// Queue nodes are allocated and freed under this label, and the queues are created and released
// with it, so the two sides have to stay matched.
const MemLabelId kQueueLabel = kMemThread;

TextureUploadManager* gTextureUploadManager = nullptr;

// Rounds up by doubling: 5 gives 8, and 0 gives 1. The second loop condition stops at 0x80000000,
// because one more shift would turn p into 0 and the loop would never end for larger values.
uint32_t NextPowerOfTwo32(uint32_t value)
{
    uint32_t p = 1;
    while (p < value && p < 0x80000000u)
        p <<= 1;
    return p;
}

int PixelBytes(TextureFormat format)
{
    // A negative size is clamped to 0, since the result is cast to an unsigned type when the read
    // size is worked out.
    return std::max(GetBytesFromTextureFormat(format), 0);
}

// The device-side form of a copy scaled or padded to the size the device takes.
SharedTextureData* MakeResized(const FileAssetUploadInstruction& i, TextureFormat format, bool hasMips)
{
    const int width = GetNextAllowedTextureSize(i.width, hasMips, format);
    const int height = GetNextAllowedTextureSize(i.height, hasMips, format);
    // The copy has no more levels than the source can fill, and no more than a full chain at the
    // new size has.
    const int mips = hasMips ? std::min(i.GetMipCount(), CalculateMipMapCount3D(width, height, 1)) : 1;
    const uint64_t imageSize = CalculateImageSizeWithMipCount(width, height, format, mips);
    // The caller owns the result and has to call Release on it, as UploadInstruction does.
    return ORRERY_NEW(SharedTextureData, kMemTexture)(kMemTexture, width, height, format, imageSize, i.imageCount, mips,
                                                      true, true);
}

// The device takes plain functions, so this one and SyncCallback reach the manager through the
// global. Without a manager both do nothing, and SyncCallback then returns without waiting for the
// fence.
void StepCallback(GfxDevice& device, int timeSliceMs, int bufferSizeMB, TextureID texture)
{
    if (gTextureUploadManager != nullptr)
        gTextureUploadManager->AsyncResourceUpload(device, timeSliceMs, bufferSizeMB, texture);
}

void SyncCallback(GfxDevice& device, TextureID texture, const AsyncFence& fence, int bufferSizeMB)
{
    if (gTextureUploadManager != nullptr)
        gTextureUploadManager->SyncAsyncResourceUpload(device, texture, fence, bufferSizeMB);
}
} // namespace

uint32_t FileAssetUploadInstruction::Pack(int mipCount, int aniso, int dimension, int usageMode, int filter, int wrapU,
                                          int wrapV, int wrapW)
{
    // From the lowest bit up: 8 bits of mip count, 6 of aniso, 4 of dimension, 4 of usage mode, 3
    // of filter and 2 for each wrap mode. With a mip count of 10, aniso 1, dimension 2 and the
    // rest 0 this is 10 + 256 + 32768 = 33034. Each value is masked first, so one that is too
    // large loses its high bits and does not spill into its neighbour. UploadInstruction unpacks
    // with the same shifts, so both must change together.
    return (uint32_t(mipCount) & 0xFF) | (uint32_t(aniso) & 0x3F) << 8 | (uint32_t(dimension) & 0xF) << 14 |
           (uint32_t(usageMode) & 0xF) << 18 | (uint32_t(filter) & 0x7) << 22 | (uint32_t(wrapU) & 0x3) << 25 |
           (uint32_t(wrapV) & 0x3) << 27 | (uint32_t(wrapW) & 0x3) << 29;
}

TextureUploadManager::TextureUploadManager()
    : m_ReadQueue(CreateAtomicQueue(kQueueLabel)), m_UploadQueue(CreateAtomicQueue(kQueueLabel)),
      m_FreeNodes(CreateAtomicStack()), m_FreeInstructions(CreateAtomicStack())
{
    // Starts the pools with one node and one instruction per read command. Both grow on demand in
    // TakeNode and CreateInstruction.
    for (int k = 0; k < kCommandCount; ++k)
    {
        m_Commands[k].status = AsyncReadCommand::kNotRequested;
        FreeNode(static_cast<AtomicNode*>(ORRERY_MALLOC_ALIGNED(kQueueLabel, sizeof(AtomicNode), 16)));
        m_FreeInstructions->Push(&NewInstruction()->link);
    }
}

TextureUploadManager::~TextureUploadManager()
{
    // Reads still in flight write into the ring: wait for them first.
    for (AsyncReadCommand& command : m_Commands)
        if (command.status == AsyncReadCommand::kInProgress)
            AsyncReadWaitDone(&command);
    // Nodes still queued go back to the free stack first, together with the one ReleaseAtomicQueue
    // returns, so that the single loop below frees them all.
    for (AtomicQueue* queue : {m_ReadQueue, m_UploadQueue})
    {
        while (AtomicNode* node = queue->Dequeue())
            FreeNode(node);
        FreeNode(ReleaseAtomicQueue(queue, kQueueLabel));
    }
    if (m_Pending != nullptr)
        FreeNode(m_Pending);
    while (AtomicNode* node = m_FreeNodes->Pop())
        ORRERY_FREE(kQueueLabel, node);
    // Goes through the list of all instructions and not the free stack, because those still queued
    // or being read are not on that stack.
    for (FileAssetUploadInstruction* instruction : m_AllInstructions)
        ORRERY_DELETE(instruction, kMemGfxDevice);
    DestroyAtomicStack(m_FreeNodes);
    DestroyAtomicStack(m_FreeInstructions);
    if (m_Ring != nullptr)
        ORRERY_FREE(kMemGfxDevice, m_Ring);
}

// The list filled here owns every instruction until the destructor runs. An instruction is
// therefore never deleted while the manager lives, and HasCompleted can follow the pointer in an
// old fence. The lock covers callers that create instructions at the same time.
FileAssetUploadInstruction* TextureUploadManager::NewInstruction()
{
    FileAssetUploadInstruction* instruction = ORRERY_NEW(FileAssetUploadInstruction, kMemGfxDevice)();
    Mutex::AutoLock lock(m_AllocationMutex);
    m_AllInstructions.push_back(instruction);
    return instruction;
}

AtomicNode* TextureUploadManager::TakeNode()
{
    AtomicNode* node = m_FreeNodes->Pop();
    if (node == nullptr)
        node = static_cast<AtomicNode*>(ORRERY_MALLOC_ALIGNED(kQueueLabel, sizeof(AtomicNode), 16));
    // A recycled node still holds the pointers of its last use.
    node->data[0] = node->data[1] = node->data[2] = nullptr;
    return node;
}

void TextureUploadManager::FreeNode(AtomicNode* node)
{
    if (node != nullptr)
        m_FreeNodes->Push(node);
}

FileAssetUploadInstruction* TextureUploadManager::CreateInstruction()
{
    // The popped link is cast straight to the instruction, so link has to stay at the very start
    // of the struct.
    FileAssetUploadInstruction* instruction = reinterpret_cast<FileAssetUploadInstruction*>(m_FreeInstructions->Pop());
    if (instruction == nullptr)
        instruction = NewInstruction();
    // The counter keeps growing across uses: a recycled instruction still answers its old fences.
    const uint32_t kept = instruction->fence.load(std::memory_order_acquire);
    // Destroying and rebuilding in place resets the fields left by the last use; only the counter
    // is carried over. A counter of 0 becomes 1 because HasCompleted takes sequence number 0 as
    // already done.
    instruction->~FileAssetUploadInstruction();
    new (instruction) FileAssetUploadInstruction();
    instruction->fence.store(kept == 0 ? 1 : kept, std::memory_order_release);
    return instruction;
}

AsyncFence TextureUploadManager::UploadStreamingTexture(FileAssetUploadInstruction* instruction)
{
    AsyncFence fence;
    fence.instruction = instruction;
    // The counter has to be read before the node is queued: afterwards the instruction may be
    // retired at any moment, and the fence would then hold a number that is reached only after its
    // next use.
    fence.sequenceNumber = instruction->fence.load(std::memory_order_acquire);
    AtomicNode* node = TakeNode();
    node->data[0] = instruction;
    // Counted before it is queued, so that no read is issued for an instruction that m_Queued does
    // not include yet. ManageRingBufferMemory compares the two counts.
    m_Queued.fetch_add(1, std::memory_order_acq_rel);
    m_ReadQueue->Enqueue(node);
    return fence;
}

AsyncFence TextureUploadManager::GetAsyncFence(const Object* object)
{
    if (object == nullptr || !object->Is<Texture>())
        return AsyncFence();
    return static_cast<const Texture*>(object)->GetUploadFence();
}

bool TextureUploadManager::HasCompleted(const AsyncFence& fence)
{
    if (fence.instruction == nullptr || fence.sequenceNumber == 0)
        return true;
    // Any difference means done. If a fence was taken at 1, Retire moves the counter to 2, and
    // later uses only raise it further. Failed reads and failed uploads are retired too, so a
    // completed fence does not prove that the pixels arrived.
    return fence.instruction->fence.load(std::memory_order_acquire) != fence.sequenceNumber;
}

void TextureUploadManager::TimeSlicedUpdate()
{
    const TextureQualityValues values = GetTextureQualityValues();
    GetGfxDevice().AsyncResourceUpload(values.asyncUploadTimeSlice, values.asyncUploadBufferSize, TextureID());
}

// One step of the device side. Finished reads are collected first so that this same step can
// upload them. The ring is managed before new reads are scheduled, because it can be replaced only
// while no issued read is outstanding.
void TextureUploadManager::AsyncResourceUpload(GfxDevice& device, int timeSliceMs, int bufferSizeMB, TextureID texture)
{
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point start = Clock::now();
    const std::chrono::duration<double> budget(double(std::max(timeSliceMs, 0)) / 1000.0);
    HandleAsyncReadCommands();
    // The budget is tested before each upload, so an upload that has begun runs to its end even
    // past the limit. A time slice of 0 or less uploads nothing but still collects and schedules
    // reads.
    while (Clock::now() - start < budget)
    {
        AtomicNode* node = m_UploadQueue->Dequeue();
        if (node == nullptr)
            break;
        FileAssetUploadInstruction& instruction = *static_cast<FileAssetUploadInstruction*>(node->data[0]);
        FreeNode(node);
        if (!UploadInstruction(device, instruction))
            ErrorString("AsyncResourceUpload failed.");
        if (!instruction.name.empty())
            device.SetTextureName(instruction.textureID, instruction.name.c_str());
        // Worked out before Retire, after which the instruction may already be in use for another
        // texture.
        const bool requested = texture.IsValid() && instruction.textureID == texture;
        Retire(instruction);
        if (requested)
            break;
    }
    ManageRingBufferMemory(bufferSizeMB);
    ScheduleAsyncReads();
}

void TextureUploadManager::SyncAsyncResourceUpload(GfxDevice& device, TextureID texture, const AsyncFence& fence,
                                                   int bufferSizeMB)
{
    // Repeats short steps until the fence is done. A step ends early once the wanted texture is
    // uploaded, and between steps the thread sleeps on the oldest read where it can.
    while (!HasCompleted(fence))
    {
        AsyncResourceUpload(device, 2, bufferSizeMB, texture);
        WaitForActiveAsyncRead();
    }
}

void TextureUploadManager::WaitForActiveAsyncRead()
{
    if (m_Queued.load(std::memory_order_acquire) == 0)
        return;
    // Reads are collected in the order they were issued, so finishing a later one first would not
    // let HandleAsyncReadCommands go on.
    AsyncReadCommand& command = m_Commands[m_OldestCommand];
    if (command.status == AsyncReadCommand::kInProgress)
        AsyncReadWaitDone(&command);
}

// Ends an instruction whether it was uploaded or its read failed, so the completed count can catch
// up with the issued count. The push comes last, because from then on CreateInstruction may hand
// the instruction out again.
void TextureUploadManager::Retire(FileAssetUploadInstruction& instruction)
{
    ++m_CompletedUploads;
    ReleaseReadBytes(instruction.ringBytes);
    instruction.ringBytes = 0;
    instruction.fence.fetch_add(1, std::memory_order_acq_rel);
    m_FreeInstructions->Push(&instruction.link);
}

void TextureUploadManager::HandleAsyncReadCommands()
{
    // Walks the commands from the oldest and stops at the first that is unfinished or unused. If
    // command 0 is still reading and command 1 is done, neither is taken in this step. This keeps
    // uploads in the order of the reads.
    for (int n = 0; n < kCommandCount; ++n)
    {
        AsyncReadCommand& command = m_Commands[m_OldestCommand];
        AsyncReadCommand::Status status;
        {
            Mutex::AutoLock lock(m_CommandMutex);
            status = command.status;
        }
        if (status == AsyncReadCommand::kInProgress || status == AsyncReadCommand::kNotRequested)
            return;
        // Returns at once for a finished read; its lock orders the reader's writes of the pixels before ours.
        AsyncReadWaitDone(&command);
        FileAssetUploadInstruction& instruction = *static_cast<FileAssetUploadInstruction*>(command.userData);
        if (status == AsyncReadCommand::kCompleted)
        {
            AtomicNode* node = TakeNode();
            node->data[0] = &instruction;
            m_UploadQueue->Enqueue(node);
        }
        else
        {
            printf_console("async texture load: failed to load %s from %s\n", instruction.name.c_str(),
                           instruction.path.c_str());
            // No upload follows a failed read, so the instruction is retired here; otherwise its
            // fence would never complete.
            Retire(instruction);
        }
        Mutex::AutoLock lock(m_CommandMutex);
        // Frees the slot for ScheduleAsyncReads, which takes only commands with this status.
        command.status = AsyncReadCommand::kNotRequested;
        command.buffer = nullptr;
        command.size = command.offset = 0;
        command.fileName.clear();
        command.userData = nullptr;
        m_OldestCommand = (m_OldestCommand + 1) % kCommandCount;
    }
}

void TextureUploadManager::ScheduleAsyncReads()
{
    if (m_Ring == nullptr)
        return;
    // The node put aside by an earlier step goes first, which keeps the order of requests. At most
    // one node is held this way, as scheduling stops at the first that does not fit.
    AtomicNode* node = m_Pending != nullptr ? m_Pending : m_ReadQueue->Dequeue();
    m_Pending = nullptr;
    while (node != nullptr)
    {
        AsyncReadCommand* command =
            m_Commands[m_NextCommand].status == AsyncReadCommand::kNotRequested ? &m_Commands[m_NextCommand] : nullptr;
        if (!ScheduleAsyncRead(node, command))
            return;
        m_NextCommand = (m_NextCommand + 1) % kCommandCount;
        node = m_ReadQueue->Dequeue();
    }
}

// Returns false after parking the node in m_Pending when there is no free command or no room in
// the ring; the caller then has to stop. On success the node goes back to the pool and the
// instruction travels on in the command's userData.
bool TextureUploadManager::ScheduleAsyncRead(AtomicNode* node, AsyncReadCommand* command)
{
    if (command == nullptr)
    {
        m_Pending = node;
        return false;
    }
    FileAssetUploadInstruction& instruction = *static_cast<FileAssetUploadInstruction*>(node->data[0]);
    const uint64_t readBytes = instruction.readSize * uint64_t(std::max(instruction.imageCount, 0));
    // Reserves one pixel more than is read and rounds up to a multiple of 4, which keeps later
    // offsets aligned. For 10 bytes of 3-byte pixels this is 13, rounded to 16, while the command
    // still reads 10.
    uint64_t total = readBytes + uint64_t(PixelBytes(instruction.format));
    total = (total + 3) & ~uint64_t(3);
    // Only notes the size wanted. The ring itself grows later in ManageRingBufferMemory, once the
    // issued reads are completed.
    if (total >= m_RingSize)
        m_RequestedRingSize = uint32_t(std::min<uint64_t>(std::max<uint64_t>(m_RequestedRingSize, total), 1u << 31));
    uint8_t* data = total < 0xFFFFFFFFull ? AcquireWritePtr(uint32_t(total)) : nullptr;
    if (data == nullptr)
    {
        m_Pending = node;
        return false;
    }
    {
        // HandleAsyncReadCommands reads the status under the same lock, so the command is filled
        // in and requested as one step. ringBytes keeps the exact amount reserved, for Retire to
        // give back.
        Mutex::AutoLock lock(m_CommandMutex);
        instruction.ringBytes = uint32_t(total);
        instruction.data = data;
        command->buffer = data;
        command->size = readBytes;
        command->offset = instruction.fileOffset;
        command->fileName = instruction.path;
        command->userData = &instruction;
        AsyncReadRequest(command);
        ++m_IssuedReads;
    }
    FreeNode(node);
    return true;
}

// Returns false only for a failed cubemap upload or an unknown dimension. Where the device lacks
// 3D textures, 2D arrays or cube arrays, the upload is skipped and the result is still true, so
// the caller logs no error.
bool TextureUploadManager::UploadInstruction(GfxDevice& device, FileAssetUploadInstruction& i)
{
    TextureSettings settings;
    settings.m_FilterMode = int((i.packed >> 22) & 0x7);
    settings.m_Aniso = int((i.packed >> 8) & 0x3F);
    settings.m_MipBias = i.mipBias;
    settings.m_WrapU = int((i.packed >> 25) & 0x3);
    settings.m_WrapV = int((i.packed >> 27) & 0x3);
    settings.m_WrapW = int((i.packed >> 29) & 0x3);
    settings.ClearUnsupportedSettingsForColorFormat(i.format);
    const int colorSpace = i.flags & FileAssetUploadInstruction::kColorSpaceMask;
    const int mips = std::max(i.GetMipCount(), 1);
    const TextureDimension dimension = i.GetDimension();
    const GraphicsCaps& caps = GetGraphicsCaps();
    auto apply = [&](TextureID id, bool npot)
    { settings.Apply(device, id, dimension, mips > 1, colorSpace, kShadowSamplingNone, npot); };
    switch (dimension)
    {
    case kTexDim2D:
    {
        UploadTextureDataParams params;
        params.textureID = i.textureID;
        params.data = i.data;
        params.dataSize = i.readSize;
        params.width = i.width;
        params.height = i.height;
        params.mipCount = mips;
        params.format = i.format;
        params.fallbackFormat = i.fallbackFormat;
        params.uploadFlags = i.uploadFlags;
        params.usageMode = i.GetUsageMode();
        params.colorSpace = colorSpace;
        params.masterTextureLimit = Texture::GetMasterTextureLimit();
        params.device = &device;
        params.downscaleFallback = (i.flags & FileAssetUploadInstruction::kDownscaleFallback) != 0;
        if ((i.flags & FileAssetUploadInstruction::kNeedsScaling) == 0)
        {
            const bool npot = !IsPowerOfTwoSize(i.width) || !IsPowerOfTwoSize(i.height);
            device.DeleteTexture(i.textureID);
            UploadTexture2DData(params);
            apply(i.textureID, npot);
            // The same pixels go to a second texture, since without scaling both have the same
            // content.
            if (i.flags & FileAssetUploadInstruction::kUploadUnscaled)
            {
                params.textureID = i.unscaledTextureID;
                device.DeleteTexture(i.unscaledTextureID);
                UploadTexture2DData(params);
                apply(i.unscaledTextureID, npot);
            }
            return true;
        }
        // The scaled and padded copies are made here, on the device's thread, from the read pixels.
        SharedTextureData source(kMemTexture, i.width, i.height, i.format, i.readSize, i.imageCount, mips, false,
                                 false);
        source.m_Data.assign_external(i.data, i.data + i.readSize * uint64_t(i.imageCount));
        const bool hasMips = mips > 1;
        const bool compressed = IsCompressedTextureFormat(i.format);
        SharedTextureData* padded = MakeResized(i, i.format, hasMips);
        // Block-compressed pixels are scaled into an RGBA32 copy, while the padded copy keeps the
        // source format. With usage mode 6 no scaled copy is made and the padded one goes to the
        // main texture.
        SharedTextureData* scaled =
            i.GetUsageMode() == 6 ? nullptr : MakeResized(i, compressed ? kTexFormatRGBA32 : i.format, hasMips);
        for (int image = 0; image < i.imageCount; ++image)
            for (int mip = 0; mip < std::min(mips, padded->m_MipCount); ++mip)
            {
                if (scaled != nullptr)
                    ExtractMipLevel(source, *scaled, image, mip, false, true);
                ExtractMipLevel(source, *padded, image, mip, true, false);
            }
        // params is shared by reference between the calls, so every field that differs between the
        // two copies is set again here.
        auto uploadCopy = [&](TextureID id, const SharedTextureData& copy, bool largerThanData)
        {
            params.textureID = id;
            params.data = copy.m_Data.data();
            params.dataSize = copy.m_ImageSize;
            params.width = copy.m_Width;
            params.height = copy.m_Height;
            params.mipCount = copy.m_MipCount;
            params.format = copy.m_Format;
            params.largerThanData = largerThanData;
            device.DeleteTexture(id);
            UploadTexture2DData(params);
            apply(id, false);
        };
        // True if padding enlarged either side, for example from 100 to 128 pixels, so that part
        // of the texture lies outside the image.
        const bool largerThanPadded = i.width < padded->m_Width || i.height < padded->m_Height;
        if (scaled == nullptr)
            uploadCopy(i.textureID, *padded, largerThanPadded);
        else
        {
            uploadCopy(i.textureID, *scaled, false);
            if (i.flags & FileAssetUploadInstruction::kUploadUnscaled)
                uploadCopy(i.unscaledTextureID, *padded, largerThanPadded);
            scaled->Release();
        }
        padded->Release();
        return true;
    }
    case kTexDim3D:
        if (caps.m_Has3DTextures)
        {
            device.UploadTexture3D(i.textureID, i.data, int(i.readSize), i.width, i.height, i.depth,
                                   GetGraphicsFormat(i.format, false), mips, i.uploadFlags);
            apply(i.textureID, false);
        }
        return true;
    case kTexDimCUBE:
        device.DeleteTexture(i.textureID);
        if (!UploadCubemapData(i.textureID, i.data, i.readSize, i.imageSize, i.width, i.height, mips, i.format,
                               i.uploadFlags, colorSpace, device))
            return false;
        apply(i.textureID, false);
        return true;
    case kTexDim2DArray:
        if ((caps.m_ShaderCaps & kShaderCaps2DArrays) != 0)
        {
            device.UploadTexture2DArray(i.textureID, i.data, size_t(i.elementSize), i.width, i.height, i.depth,
                                        GetGraphicsFormat(i.format, colorSpace != 0), mips, i.uploadFlags);
            apply(i.textureID, false);
        }
        return true;
    case kTexDimCubeArray:
        if ((caps.m_ShaderCaps & kShaderCapsCubeArrays) != 0)
        {
            device.UploadTextureCubeArray(i.textureID, i.data, size_t(i.elementSize), i.width, i.cubemapCount,
                                          GetGraphicsFormat(i.format, colorSpace != 0), mips, i.uploadFlags);
            apply(i.textureID, false);
        }
        return true;
    default:
        return false;
    }
}

void TextureUploadManager::ManageRingBufferMemory(int bufferSizeMB)
{
    // Reads in flight and pixels waiting for upload point into the ring, so it must not be touched
    // until every issued read is completed.
    if (m_IssuedReads != m_CompletedUploads)
        return;
    int queued = m_IssuedReads;
    // Succeeds only if everything queued has also been issued. An instruction queued at the same
    // moment either makes the exchange fail or is counted from the new 0, so it is not lost.
    if (m_Queued.compare_exchange_strong(queued, 0, std::memory_order_acq_rel))
    {
        // Nothing waits: the ring goes until work arrives.
        if (m_Ring != nullptr)
            ORRERY_FREE(kMemGfxDevice, m_Ring);
        m_Ring = nullptr;
        m_RingSize = m_RequestedRingSize = 0;
        m_IssuedReads = m_CompletedUploads = 0;
        m_ReadPosition.store(0);
        m_WritePosition.store(0);
        m_Wrapped.store(0);
        m_EndMark = 0;
        return;
    }
    const uint64_t asked = uint64_t(std::max(bufferSizeMB, 0)) * 1048576u;
    // A request is kept until the ring is dropped, so a large texture noted by ScheduleAsyncRead
    // is not overruled by a smaller setting. With 16 MB asked and 20000000 bytes noted, the larger
    // wins and the ring becomes 33554432 bytes. The upper limit is the largest power of two that
    // fits 32 bits.
    m_RequestedRingSize = uint32_t(std::min<uint64_t>(std::max<uint64_t>(m_RequestedRingSize, asked), 1u << 31));
    if (m_RequestedRingSize <= m_RingSize)
        return;
    if (m_Ring != nullptr)
        ORRERY_FREE(kMemGfxDevice, m_Ring);
    const uint32_t size = NextPowerOfTwo32(m_RequestedRingSize);
    m_Ring = static_cast<uint8_t*>(ORRERY_MALLOC_ALIGNED(kMemGfxDevice, size, 16));
    m_RingSize = size;
    m_LargestRingSize = std::max(m_LargestRingSize, size);
    m_ReadPosition.store(0);
    m_WritePosition.store(0);
    m_Wrapped.store(0);
    m_EndMark = 0;
}

// Reserves one contiguous block or returns null and changes nothing. In a ring of 1024 with read
// at 600 and write at 900, a request for 200 does not fit the 124 bytes at the tail but fits the
// 600 at the head. It starts at 0, the end mark becomes 900 and the write position 200. The next
// request may then take up to 600 - 200 - 1 = 399 bytes.
uint8_t* TextureUploadManager::AcquireWritePtr(uint32_t bytes)
{
    const uint32_t r = m_ReadPosition.load(std::memory_order_acquire);
    const uint32_t w = m_WritePosition.load(std::memory_order_acquire);
    uint32_t start = w, free = 0;
    if (m_Wrapped.load(std::memory_order_acquire) != 0)
        free = r > w ? r - w - 1 : 0;
    else if (r > w)
        free = 0;
    else
    {
        const uint32_t tail = m_RingSize - w;
        // Equal positions without a wrap mean an empty ring, so a block starting at 0 may use its
        // full size.
        const uint32_t head = r == w ? m_RingSize : r;
        if (tail >= bytes || head < bytes)
            free = tail;
        else
        {
            free = head;
            start = 0;
        }
    }
    if (free < bytes)
        return nullptr;
    if (start == 0 && w != 0)
    {
        // Remembers where the data at the tail ends, so that ReleaseReadBytes does not count the
        // unused bytes behind it.
        m_EndMark = w;
        m_WritePosition.store(0, std::memory_order_release);
        m_Wrapped.fetch_add(1, std::memory_order_acq_rel);
    }
    m_WritePosition.fetch_add(bytes, std::memory_order_acq_rel);
    return m_Ring + start;
}

// Moves the read position by a byte count alone, so the amount must be the one AcquireWritePtr
// reserved. After the wrap described there, giving back 300 bytes takes the read position from 600
// to the end mark at 900. The next 200 clear the wrap and set it to 200, level with the write
// position, and the ring is empty.
void TextureUploadManager::ReleaseReadBytes(uint32_t bytes)
{
    if (bytes == 0)
        return;
    const uint32_t r = m_ReadPosition.load(std::memory_order_acquire);
    const uint32_t w = m_WritePosition.load(std::memory_order_acquire);
    uint32_t available;
    if (m_Wrapped.load(std::memory_order_acquire) != 0)
    {
        available = m_EndMark > r ? m_EndMark - r : 0;
        if (w != 0 && available == 0)
        {
            // Everything before the end mark is back: the bytes come from the ring's start.
            m_Wrapped.fetch_sub(1, std::memory_order_acq_rel);
            m_ReadPosition.store(std::min(bytes, w), std::memory_order_release);
            return;
        }
    }
    else
        available = w > r ? w - r : 0;
    // The cap keeps the read position from passing the write position, or the end mark while
    // wrapped.
    m_ReadPosition.fetch_add(std::min(bytes, available), std::memory_order_acq_rel);
}

TextureUploadManager* GetTextureUploadManager()
{
    return gTextureUploadManager;
}

// A second call changes nothing. The global is set before the callbacks are registered, as they
// look the manager up there.
void InstallTextureUploadManager()
{
    if (gTextureUploadManager != nullptr)
        return;
    gTextureUploadManager = ORRERY_NEW(TextureUploadManager, kMemManager)();
    SetAsyncUploadManager(gTextureUploadManager);
    GfxDevice::SetAsyncUploadCallbacks(StepCallback, SyncCallback);
}

void UninstallTextureUploadManager()
{
    if (gTextureUploadManager == nullptr)
        return;
    // The callbacks and the registered pointer go before the manager, so nothing is led to it
    // while its destructor waits for reads and frees the ring.
    GfxDevice::SetAsyncUploadCallbacks(nullptr, nullptr);
    SetAsyncUploadManager(nullptr);
    ORRERY_DELETE(gTextureUploadManager, kMemManager);
    gTextureUploadManager = nullptr;
}
