#pragma once
// Stand-in for the platform's asset reader: decodes an asset's video track
// frame by frame, in presentation order, as BGRA sample buffers.
//
//   std::string error;
//   auto reader = AVAssetReader::assetReaderWithAsset(asset, &error);
//   reader->setTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()));
//   auto output = std::make_shared<AVAssetReaderTrackOutput>(videoTrack, kCVPixelFormatType_32BGRA);
//   if (reader->canAddOutput(output)) reader->addOutput(output);
//   reader->startReading();
//   while (CMSampleBufferRef sample = output->copyNextSampleBuffer()) ...   // null at the end or on failure
//
// A frame that cannot be read or decoded fails the reader (status failed, its
// error set). Main thread, or one thread at a time.
#include "Platform/AVFoundation/AVFoundation.h"
#include "Platform/CoreMedia/CMSampleBuffer.h"

#include <memory>
#include <string>

enum AVAssetReaderStatus
{
    AVAssetReaderStatusUnknown = 0,
    AVAssetReaderStatusReading = 1,
    AVAssetReaderStatusCompleted = 2,
    AVAssetReaderStatusFailed = 3,
    AVAssetReaderStatusCancelled = 4
};

class AVAssetReader;
class AVAssetReaderTrackOutput
{
public:
    // Only video tracks in 32-bit BGRA are read.
    AVAssetReaderTrackOutput(std::shared_ptr<AVAssetTrack> track, uint32_t pixelFormat);
    const std::shared_ptr<AVAssetTrack>& track() const { return m_Track; }
    bool alwaysCopiesSampleData() const { return m_AlwaysCopies; }
    void setAlwaysCopiesSampleData(bool copies) { m_AlwaysCopies = copies; }
    // The next frame inside the reader's time range; null once the range is
    // read (the reader completes), on failure, or when not reading.
    CMSampleBufferRef copyNextSampleBuffer();

private:
    friend class AVAssetReader;
    std::shared_ptr<AVAssetTrack> m_Track;
    uint32_t m_PixelFormat;
    bool m_AlwaysCopies = true;
    AVAssetReader* m_Reader = nullptr;
    int m_NextFrame = 0;
};

class AVAssetReader
{
public:
    // Null with `error` set when the asset has not loaded its tracks.
    static std::shared_ptr<AVAssetReader> assetReaderWithAsset(std::shared_ptr<AVURLAsset> asset, std::string* error);
    explicit AVAssetReader(std::shared_ptr<AVURLAsset> asset);
    ~AVAssetReader();

    const std::shared_ptr<AVURLAsset>& asset() const { return m_Asset; }
    void setTimeRange(CMTimeRange range) { m_TimeRange = range; }
    CMTimeRange timeRange() const { return m_TimeRange; }
    // Only before reading, and only a video track of this asset in BGRA.
    bool canAddOutput(const std::shared_ptr<AVAssetReaderTrackOutput>& output) const;
    void addOutput(std::shared_ptr<AVAssetReaderTrackOutput> output);
    // False (status failed, error set) without outputs or when not unknown.
    bool startReading();
    void cancelReading();
    AVAssetReaderStatus status() const { return m_Status; }
    const std::string& errorDescription() const { return m_Error; }

private:
    friend class AVAssetReaderTrackOutput;
    void Fail(const std::string& error);

    std::shared_ptr<AVURLAsset> m_Asset;
    CMTimeRange m_TimeRange;
    std::shared_ptr<AVAssetReaderTrackOutput> m_Output;
    AVAssetReaderStatus m_Status = AVAssetReaderStatusUnknown;
    std::string m_Error;
};
