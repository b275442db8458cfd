#pragma once
// The fence of one queued asynchronous texture upload: the instruction and its
// counter when the upload was queued. The upload is complete once the
// instruction's counter has moved on, so a recycled instruction still answers
// for its earlier uploads; counter 0 means nothing to wait for.
#include <cstdint>

// One queued upload of the textures subsystem (defined there).
struct FileAssetUploadInstruction;

struct AsyncFence
{
    const FileAssetUploadInstruction* instruction = nullptr;
    uint32_t sequenceNumber = 0;
};
