/*
 * Hands out an asset's video frames one by one as timestamped sample buffers. The reader holds the
 * status, time range and error, while its single output holds the next frame number and points
 * back at the reader. The range has to be set and the output added before startReading, which
 * turns the range's start into a frame number; each copy then advances it until the range ends, a
 * frame fails or reading is cancelled. No status leads back to unknown, so a reader serves one
 * pass.
 */
#include "Platform/AVFoundation/AVAssetReader.h"

#include <algorithm>
#include <cmath>
#include <limits>

AVAssetReaderTrackOutput::AVAssetReaderTrackOutput(std::shared_ptr<AVAssetTrack> track, uint32_t pixelFormat)
    : m_Track(std::move(track)), m_PixelFormat(pixelFormat)
{
}

CMSampleBufferRef AVAssetReaderTrackOutput::copyNextSampleBuffer()
{
    // The reader pointer is null before the output is added and again after the reader is
    // destroyed.
    if (m_Reader == nullptr || m_Reader->status() != AVAssetReaderStatusReading)
        return nullptr;
    const videoform::Info* form = m_Reader->asset()->formInfo();
    const CMTimeRange range = m_Reader->timeRange();
    const double end = CMTIME_IS_NUMERIC(range.duration)
                           ? CMTimeGetSeconds(range.start) + CMTimeGetSeconds(range.duration)
                           : std::numeric_limits<double>::infinity();
    const double shown = double(m_NextFrame) * form->frameDuration / form->timeScale;
    // The end is exclusive: at 30 frames per second a one-second range from 0 yields frames 0 to
    // 29, and frame 30, shown at 1.0, completes the reader. The tolerance keeps rounding from
    // letting that frame through.
    if (m_NextFrame >= int(form->frameCount) || shown >= end - 1e-9)
    {
        m_Reader->m_Status = AVAssetReaderStatusCompleted;
        return nullptr;
    }
    CVPixelBufferRef image = m_Reader->asset()->copyFrameBGRA(m_NextFrame);
    if (image == nullptr)
    {
        m_Reader->Fail("Frame " + std::to_string(m_NextFrame) + " cannot be decoded.");
        return nullptr;
    }
    auto sample = std::make_shared<CMSampleBuffer>();
    sample->imageBuffer = std::move(image);
    // Counted in whole ticks from the asset's start, not the range's, and widened to 64 bits
    // before multiplying so long videos do not overflow.
    sample->presentationTimeStamp =
        CMTimeMake(int64_t(m_NextFrame) * form->frameDuration, CMTimeScale(form->timeScale));
    ++m_NextFrame;
    return sample;
}

std::shared_ptr<AVAssetReader> AVAssetReader::assetReaderWithAsset(std::shared_ptr<AVURLAsset> asset,
                                                                   std::string* error)
{
    // Reading uses the form info directly, so an asset without it is turned away here.
    if (asset == nullptr || asset->formInfo() == nullptr)
    {
        if (error != nullptr)
            *error = "The asset's tracks are not loaded.";
        return nullptr;
    }
    return std::make_shared<AVAssetReader>(std::move(asset));
}

AVAssetReader::AVAssetReader(std::shared_ptr<AVURLAsset> asset)
    : m_Asset(std::move(asset)), m_TimeRange{kCMTimeZero, kCMTimePositiveInfinity}
{
}

AVAssetReader::~AVAssetReader()
{
    // The caller may keep the output longer than the reader; clearing the pointer makes later
    // copies return null instead of following a dangling one.
    if (m_Output != nullptr)
        m_Output->m_Reader = nullptr;
}

bool AVAssetReader::canAddOutput(const std::shared_ptr<AVAssetReaderTrackOutput>& output) const
{
    if (output == nullptr || m_Output != nullptr || m_Status != AVAssetReaderStatusUnknown ||
        output->m_Reader != nullptr || output->m_PixelFormat != kCVPixelFormatType_32BGRA ||
        output->track() == nullptr || output->track()->mediaType != AVMediaTypeVideo)
        return false;
    // Tracks are compared by pointer, so an equal track of another asset object is refused.
    for (const auto& track : m_Asset->tracksWithMediaType(AVMediaTypeVideo))
        if (track == output->track())
            return true;
    return false;
}

void AVAssetReader::addOutput(std::shared_ptr<AVAssetReaderTrackOutput> output)
{
    // A refused output is dropped without an error; callers learn of it by asking canAddOutput
    // first.
    if (!canAddOutput(output))
        return;
    output->m_Reader = this;
    m_Output = std::move(output);
}

bool AVAssetReader::startReading()
{
    if (m_Status != AVAssetReaderStatusUnknown)
        return false;
    if (m_Output == nullptr)
    {
        Fail("The reader has no outputs.");
        return false;
    }
    // The first frame shown at or after the range's start.
    const double start = CMTIME_IS_NUMERIC(m_TimeRange.start) ? CMTimeGetSeconds(m_TimeRange.start) : 0.0;
    // At 30 frames per second a start of 0.5 gives frame 15, and 0.51 gives 15.3, rounded up to
    // 16. The small subtraction stops a product just above 15 from skipping to 16.
    m_Output->m_NextFrame = int(std::ceil(std::max(start, 0.0) * m_Asset->formInfo()->FrameRate() - 1e-9));
    m_Status = AVAssetReaderStatusReading;
    return true;
}

void AVAssetReader::cancelReading()
{
    // A completed or failed reader keeps its status; cancelling before the start makes
    // startReading return false.
    if (m_Status == AVAssetReaderStatusReading || m_Status == AVAssetReaderStatusUnknown)
        m_Status = AVAssetReaderStatusCancelled;
}

void AVAssetReader::Fail(const std::string& error)
{
    m_Error = error;
    m_Status = AVAssetReaderStatusFailed;
}
