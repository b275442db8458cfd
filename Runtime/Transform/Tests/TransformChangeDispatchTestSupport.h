#pragma once
// Helpers for the dispatch tests: hierarchy blocks built from a parent list, and a log capture.
//
//   TransformDispatchTestSupport::ScopedLogCapture log;
//   TransformHierarchy* h = TransformDispatchTestSupport::BuildHierarchy({-1, 0, 0, 2});
//   ...
//   EXPECT_TRUE(log.Contains("not a registered system handle"));
//   TransformInternal::DestroyTransformHierarchy(h);
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace TransformDispatchTestSupport
{
// Keeps the console text of the errors logged in its scope instead of printing it.
class ScopedLogCapture
{
public:
    ScopedLogCapture()
    {
        Lines().clear();
        SetLogEntryHandler(&ScopedLogCapture::Handler);
    }
    ~ScopedLogCapture() { SetLogEntryHandler(nullptr); }
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    const std::vector<std::string>& lines() const { return Lines(); }
    bool Contains(const char* text) const
    {
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static bool Handler(LogType, const char* format, va_list args)
    {
        char buffer[2048];
        vsnprintf(buffer, sizeof(buffer), format, args);
        Lines().push_back(buffer);
        return false;
    }
};

// A block exactly as large as the tree, given in pre-order by parent slot (-1 for the root,
// every parent before its children); the thread runs 0, 1, ..., n - 1 and every mask is 0.
inline TransformHierarchy* BuildHierarchy(std::initializer_list<int32_t> parents)
{
    const std::vector<int32_t> p(parents);
    const uint32_t n = static_cast<uint32_t>(p.size());
    TransformHierarchy* h = TransformInternal::CreateTransformHierarchy(n, kMemTransform);
    EXPECT_TRUE(TransformInternal::TakeFirstSlots(*h, n));
    for (uint32_t i = 0; i < n; ++i)
    {
        h->localTransforms[i] = TransformTRS::Identity();
        h->parentIndices[i] = p[i];
        h->deepChildCount[i] = 1;
        h->mainThreadOnlyTransformPointers[i] = nullptr;
        h->transformType[i] = 0;
        h->systemChanged[i] = 0;
        h->systemInterested[i] = 0;
        h->hierarchySystemInterested[i] = 0;
    }
    for (uint32_t i = n; i-- > 1;)
        h->deepChildCount[p[i]] += h->deepChildCount[i];
    return h;
}

// count transforms, each the child of the previous one.
inline TransformHierarchy* BuildChain(uint32_t count)
{
    TransformHierarchy* h = TransformInternal::CreateTransformHierarchy(count, kMemTransform);
    EXPECT_TRUE(TransformInternal::TakeFirstSlots(*h, count));
    for (uint32_t i = 0; i < count; ++i)
    {
        h->localTransforms[i] = TransformTRS::Identity();
        h->parentIndices[i] = static_cast<int32_t>(i) - 1;
        h->deepChildCount[i] = count - i;
        h->mainThreadOnlyTransformPointers[i] = nullptr;
        h->transformType[i] = 0;
        h->systemChanged[i] = 0;
        h->systemInterested[i] = 0;
        h->hierarchySystemInterested[i] = 0;
    }
    return h;
}
} // namespace TransformDispatchTestSupport
