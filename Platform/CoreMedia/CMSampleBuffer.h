#pragma once
// Stand-in for the platform's media sample buffers as the asset reader hands
// them out: one decoded video frame (a CoreVideo image buffer) and the time it
// is presented at.
//
//   CMSampleBufferRef sample = output->copyNextSampleBuffer();
//   CVImageBufferRef image = CMSampleBufferGetImageBuffer(sample);   // retained by the caller's copy
//   CMTime shown = CMSampleBufferGetPresentationTimeStamp(sample);
//
// Counted: the last reference releases the buffer. Plain values otherwise; any thread.
#include "Platform/CoreMedia/CMTime.h"

#include <memory>

// The image buffer is CoreVideo's pixel buffer, held without needing its definition here.
struct CVPixelBuffer;
typedef std::shared_ptr<CVPixelBuffer> CVImageBufferRef;

struct CMSampleBuffer
{
    CVImageBufferRef imageBuffer;
    CMTime presentationTimeStamp = kCMTimeInvalid;
};
typedef std::shared_ptr<CMSampleBuffer> CMSampleBufferRef;

// Null for a null sample or one without an image.
inline CVImageBufferRef CMSampleBufferGetImageBuffer(const CMSampleBufferRef& sample)
{
    return sample != nullptr ? sample->imageBuffer : nullptr;
}
// Invalid for a null sample.
inline CMTime CMSampleBufferGetPresentationTimeStamp(const CMSampleBufferRef& sample)
{
    return sample != nullptr ? sample->presentationTimeStamp : kCMTimeInvalid;
}
