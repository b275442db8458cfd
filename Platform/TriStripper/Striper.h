#pragma once
// The triangle-strip kit: turns an indexed triangle list into strips.
//
//   STRIPERCREATE create;
//   create.NbFaces = count / 3;
//   create.DFaces = indices;                     // 32-bit triangle list
//   Striper striper;
//   STRIPERRESULT result;
//   if (striper.Init(create) && striper.Compute(result))
//       ... result.NbStrips, result.StripLengths[i], result.StripRuns ...
//
// The strips are joined by degenerate triangles into one. The result's arrays
// belong to the striper and live until its next Init or its destruction.
// One striper per thread; SetForcedStripCount is a test switch for all of them.
#include <cstdint>
#include <vector>

struct STRIPERCREATE
{
    uint32_t NbFaces = 0;
    const uint32_t* DFaces = nullptr; // 32-bit triangle list, or null
    const uint16_t* WFaces = nullptr; // 16-bit triangle list, or null
};

struct STRIPERRESULT
{
    uint32_t NbStrips = 0;
    const uint32_t* StripLengths = nullptr;
    const uint32_t* StripRuns = nullptr; // the strips' indices, back to back
};

class Striper
{
public:
    bool Init(const STRIPERCREATE& create);
    bool Compute(STRIPERRESULT& result);

    // Test switch: every later result reports this many strips (0: the real count).
    static void SetForcedStripCount(uint32_t count);

private:
    std::vector<uint32_t> m_Faces;
    std::vector<uint32_t> m_Strip;
    std::vector<uint32_t> m_Lengths;
    uint32_t m_VertexCount = 0;
};
