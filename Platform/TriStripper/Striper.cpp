/*
 * Copies a 16-bit or 32-bit triangle list into 32-bit indices and lets meshoptimizer turn it into
 * one strip. Init must succeed before Compute, which fails while no faces are stored. The result
 * points into the striper's own vectors, which both calls modify.
 */
#include "Platform/TriStripper/Striper.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <atomic>

namespace striper_detail
{
std::atomic<uint32_t> s_ForcedStripCount{0};
}

void Striper::SetForcedStripCount(uint32_t count)
{
    // relaxed: a test switch set before the calls it affects, on the same thread.
    striper_detail::s_ForcedStripCount.store(count, std::memory_order_relaxed);
}

bool Striper::Init(const STRIPERCREATE& create)
{
    m_Faces.clear();
    m_Strip.clear();
    m_Lengths.clear();
    m_VertexCount = 0;
    if (create.NbFaces == 0 || (create.DFaces == nullptr && create.WFaces == nullptr))
        return false;
    // Widened before multiplying, so a large face count cannot wrap in 32 bits.
    m_Faces.resize(size_t(create.NbFaces) * 3);
    for (size_t i = 0; i < m_Faces.size(); ++i)
        m_Faces[i] = create.DFaces != nullptr ? create.DFaces[i] : create.WFaces[i];
    // Indices 0 to 7 give a count of 8.
    m_VertexCount = *std::max_element(m_Faces.begin(), m_Faces.end()) + 1;
    return true;
}

bool Striper::Compute(STRIPERRESULT& result)
{
    if (m_Faces.empty())
        return false;
    // Sized for the worst case first, then trimmed to the length written.
    m_Strip.resize(meshopt_stripifyBound(m_Faces.size()));
    // Restart index 0: strips are joined by degenerate triangles into one.
    const size_t length = meshopt_stripify(m_Strip.data(), m_Faces.data(), m_Faces.size(), m_VertexCount, 0);
    m_Strip.resize(length);
    // relaxed: see SetForcedStripCount.
    const uint32_t forced = striper_detail::s_ForcedStripCount.load(std::memory_order_relaxed);
    const uint32_t strips = forced != 0 ? forced : 1;
    // A forced count of 3 gives lengths {length, 0, 0}.
    m_Lengths.assign(strips, 0);
    m_Lengths[0] = uint32_t(length);
    result.NbStrips = strips;
    result.StripLengths = m_Lengths.data();
    result.StripRuns = m_Strip.data();
    return true;
}
