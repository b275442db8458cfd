/*
 * Turns audio settings into the numbers and flags that the FMOD library needs. The functions keep
 * no state and mostly stand alone, but two pairs are linked: CalculateFlags expects the mode that
 * CalculateFMODMode returned for the same clip, and IsFormatSupportedByPlatform judges the type
 * found by GetFormatFromExtension. Bad input such as NaN, an empty distance range or an unknown
 * extension leads to a defined default instead of an error.
 */
#include "Modules/Audio/Public/AudioParameters.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

float EvaluateAttenuation(int rolloffMode, float distance, float minDistance, float maxDistance, float rolloffScale,
                          float customValue)
{
    float result = 1.0f;
    switch (rolloffMode)
    {
    case kRolloffLogarithmic:
    {
        // The scale stretches only the part of the distance beyond minDistance. With minimum 1,
        // distance 5 and scale 2, d is 1 + 2 * 4 = 9 and the result 1/9, about 0.11. Closer than
        // the minimum the ratio exceeds 1 and the final clamp brings it to 1.
        float d = distance;
        if (rolloffScale != 1.0f && minDistance < d)
            d = minDistance + rolloffScale * (d - minDistance);
        result = minDistance / std::max(d, 0.000001f);
        break;
    }
    case kRolloffLinear:
        // An empty or inverted range would divide by zero or flip the slope, so it leaves the
        // result at 1. With 10 to 110, distance 60 gives 50 / 100 = 0.5.
        if (maxDistance - minDistance > 0.0f)
            result = (maxDistance - distance) / (maxDistance - minDistance);
        break;
    case kRolloffCustom:
        if (maxDistance > 0.0f)
            result = customValue;
        break;
    default:
        break;
    }
    // std::clamp would let NaN through, so it is caught first and plays at full level.
    if (std::isnan(result))
        return 1.0f;
    return std::clamp(result, 0.0f, 1.0f);
}

// Up to 1 the mix is an amplitude turned into millibels: 0.5 gives -602 and 1 gives 0. Above 1 the
// scale is linear, so 1.1 gives 1000. Zero, negative and NaN mixes fall through to -10000.
int ReverbZoneRoomLevel(float mix)
{
    if (mix > 1.0f)
        return static_cast<int>((mix - 1.0f) * 10000.0f);
    if (mix > 0.0f)
        return static_cast<int>(std::log10(mix) * 2000.0f);
    return -10000;
}

float DopplerPitch(float dopplerLevel, float spatialBlend, float dopplerFactor, const float relativeVelocity[3],
                   const float direction[3])
{
    // The negated comparisons also catch NaN, which then gives an unchanged pitch.
    if (!(dopplerLevel > 0.0f) || !(spatialBlend > 0.0f))
        return 1.0f;
    float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    float v = 0.0f;
    if (length > 0.0f)
        v = (relativeVelocity[0] * direction[0] + relativeVelocity[1] * direction[1] +
             relativeVelocity[2] * direction[2]) /
            length;
    // A positive v means moving away and lowers the pitch. With v 34 and both factors 1, f is 306
    // / 340 = 0.9; a spatial blend of 0.5 then returns 0.95. The floor below keeps f above zero
    // for sources receding at 340 m/s or more.
    float f = (340.0f - dopplerFactor * dopplerLevel * v) / 340.0f;
    return (1.0f - spatialBlend) + spatialBlend * std::max(f, 0.000001f);
}

void AudioSourceSettings::CheckConsistency()
{
    // Written so that NaN from a damaged record takes the default instead of passing.
    auto clamp = [](float value, float low, float high, float fallback)
    { return std::isnan(value) ? fallback : std::clamp(value, low, high); };
    m_Volume = clamp(m_Volume, 0.0f, 1.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_Pitch = clamp(m_Pitch, -3.0f, 3.0f, 1.0f);
    m_DopplerLevel = clamp(m_DopplerLevel, 0.0f, 5.0f, 1.0f);
    // The minimum is settled before the maximum, which is tested against it. A minimum of 10 with
    // a maximum of 5 raises the maximum to just above 10; a NaN maximum is replaced the same way.
    if (!(m_MinDistance >= 0.0f))
        m_MinDistance = std::isnan(m_MinDistance) ? 1.0f : 0.0f;
    if (!(m_MaxDistance >= m_MinDistance + 0.000001f))
        m_MaxDistance = m_MinDistance + 0.000001f;
    m_Pan2D = clamp(m_Pan2D, -1.0f, 1.0f, 0.0f);
}

FMOD_MODE CalculateFMODMode(const SampleClipSettings& clip, int instanceID)
{
    int format = clip.m_CompressionFormat;
    FMOD_MODE mode = (format == 4 || format == 5 || format == 8) ? 0x32u : 0x52u;
    if (clip.m_IsTrackerFormat)
    {
        mode |= FMOD_ACCURATETIME;
        if (clip.m_LoadInBackground)
            ErrorStringObject("At present background loading of tracked music files is not supported and will "
                              "therefore block the system. Consider changing the load type of the AudioClip such that "
                              "it is loaded when the scene is initialized.",
                              instanceID);
    }
    else if (clip.m_LoadInBackground)
        mode |= FMOD_NONBLOCKING;
    // The load type is a request that may be changed. A mono or stereo stream shorter than half a
    // second becomes a compressed sample, while a clip of three or more channels asking for a
    // compressed sample becomes a stream unless its format is 0.
    int loadType = clip.m_LoadType;
    if (clip.m_Channels < 3)
    {
        if (loadType == 2 && clip.m_Length < 0.5f)
            loadType = 1;
    }
    else if (loadType == 1 && format != 0)
        loadType = 2;
    if (loadType == 2)
        mode |= FMOD_CREATESTREAM;
    else if (loadType == 1)
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
    else if (loadType == 0)
        mode |= FMOD_CREATESAMPLE;
    return mode;
}

uint32_t CalculateFlags(const SampleClipSettings& clip, FMOD_MODE mode)
{
    // The stream test reads the final mode, so it sees the load type after the changes made in
    // CalculateFMODMode; the tracker test uses the stored one.
    bool stream = (mode & FMOD_CREATESTREAM) != 0;
    if (stream || (clip.m_IsTrackerFormat && clip.m_LoadType == 1))
        return 1;
    return 0;
}

// Both points are shifted by the same 2112 samples, so one second at 44100 Hz gives 2112 to 46212.
// The outputs stay untouched when the answer is false.
bool LoopPointsForClip(const SampleClipSettings& clip, unsigned int* start, unsigned int* end)
{
    if (clip.m_CompressionFormat != 7)
        return false;
    *start = 2112;
    *end = static_cast<unsigned int>(clip.m_Length * static_cast<float>(clip.m_Frequency) + 2112.0f);
    return true;
}

int GetFormatFromExtension(const char* extension)
{
    if (extension == nullptr)
        return 0;
    char lower[8];
    size_t length = std::strlen(extension);
    if (length >= sizeof(lower))
        return 0;
    // Runs to i == length so that the terminator is copied too; the length check above leaves room
    // for it.
    for (size_t i = 0; i <= length; ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(extension[i])));
    static const struct
    {
        const char* extension;
        int type;
    } kTable[] = {{"ogg", 14}, {"mp2", 13}, {"mp3", 13}, {"wav", 20}, {"it", 10}, {"xm", 21}, {"s3m", 17}, {"mod", 12}};
    for (const auto& entry : kTable)
        if (std::strcmp(lower, entry.extension) == 0)
            return entry.type;
    return 0;
}

bool IsFormatSupportedByPlatform(const char* extension)
{
    int type = GetFormatFromExtension(extension);
    // Type 13 covers mp2 and mp3, which are refused although the table knows them.
    return type != 0 && type != 13;
}
