#pragma once
// The engine version record: major, minor, revision, release type and build number.
//
//   OrreryVersion version("8.1.0f1");           // (8, 1, 0, kFinal, 1)
//   if (OrreryVersion(settingsVersion) < OrreryVersion("5.0.0a1")) ...
//   const char* text = GetOrreryBuildFullVersion();
//
// A malformed text logs one error and leaves the parts not yet parsed at 0.
#include <cstdint>

class OrreryVersion
{
public:
    enum ReleaseType
    {
        kAlpha = 0,       // 'a'
        kBeta = 1,        // 'b'
        kFinal = 2,       // 'f', or no letter
        kPatch = 3,       // 'p'
        kExperimental = 4 // 'x', which has no build number
    };

    constexpr OrreryVersion() = default;
    constexpr OrreryVersion(int32_t major, int32_t minor, int32_t revision, int32_t releaseType, int32_t build)
        : m_Major(major), m_Minor(minor), m_Revision(revision), m_ReleaseType(releaseType), m_Build(build)
    {
    }
    // "major.minor.revision", a release letter (any case), then the build number.
    explicit OrreryVersion(const char* text);

    int32_t GetMajor() const { return m_Major; }
    int32_t GetMinor() const { return m_Minor; }
    int32_t GetRevision() const { return m_Revision; }
    int32_t GetReleaseType() const { return m_ReleaseType; }
    int32_t GetBuild() const { return m_Build; }

    // The five parts in order as signed integers; the first difference decides.
    bool operator<(const OrreryVersion& other) const;
    bool operator==(const OrreryVersion& other) const;
    bool operator!=(const OrreryVersion& other) const { return !(*this == other); }

private:
    int32_t m_Major = 0;
    int32_t m_Minor = 0;
    int32_t m_Revision = 0;
    int32_t m_ReleaseType = 0;
    int32_t m_Build = 0;
};

// The engine version string, a build constant.
const char* GetOrreryBuildFullVersion();
// The engine's own version, parsed from that string once.
const OrreryVersion& GetOrreryVersion();
