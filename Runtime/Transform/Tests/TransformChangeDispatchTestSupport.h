#pragma once
// Helpers for the dispatch tests: hierarchy blocks exactly as large as their trees.
//
//   TransformHierarchy* h = TransformDispatchTestSupport::BuildHierarchy({-1, 0, 0, 2});
//   TransformHierarchy* chain = TransformDispatchTestSupport::BuildChain(5);
//   ...
//   TransformInternal::DestroyTransformHierarchy(h);
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace TransformDispatchTestSupport
{
// A block exactly as large as the tree, given in pre-order by parent slot (-1 for the root,
// every parent before its children); the thread runs 0, 1, ..., n - 1 and every mask is 0.
inline TransformHierarchy* BuildHierarchy(std::initializer_list<int32_t> parents)
{
    return TransformTestSupport::BuildHierarchy(parents, static_cast<uint32_t>(parents.size()));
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
