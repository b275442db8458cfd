/*
 * Turns a blend tree and the current parameter values into weighted clip records and a duration.
 * EvaluateBlendTree walks the node array once from front to back: a blend node splits its weight
 * among its children, and a clip node with a positive weight becomes an output record. GetWeights
 * picks the routine for a node's blend type, and those routines fill the workspace's child
 * weights, which are scratch space reused by the next blend node. The create and destroy functions
 * manage the input, output and workspace records, which must exist before the walk, with the
 * workspace sized for the tree's node count. The last two functions free trees built at run time.
 */
#include "Runtime/marionet/animation/BlendTree.h"

#include <cmath>

namespace marionet
{
namespace animation
{
namespace
{
inline float Length(const Vector2f& a)
{
    return std::sqrt(Dot(a, a));
}
inline bool IsZero(const Vector2f& a)
{
    return a.x == 0.0f && a.y == 0.0f;
}

// A parameter's float value; a parameter that is not in the layout reads 0.
float ParameterValue(const BlendTreeInput& input, uint32_t id, bool& found)
{
    const int32_t index = FindValueIndex(input.m_ValueArrayConstant, id);
    // `found` reports that the layout has the id and that values are attached. It stays true when
    // the slot turns out to be past the float array, a case that also reads 0.
    found = index >= 0 && input.m_ValueArray != nullptr;
    if (!found)
        return 0.0f;
    // The position in the layout is not the position of the value: the layout entry holds the slot
    // within the float values.
    const uint32_t slot = input.m_ValueArrayConstant->m_ValueArray[index].m_Index;
    return slot < input.m_ValueArray->m_FloatCount ? input.m_ValueArray->m_FloatValues[slot] : 0.0f;
}
} // namespace

BlendTreeInput* CreateBlendTreeInput(memory::Allocator& allocator)
{
    return memory::New<BlendTreeInput>(allocator);
}
void DestroyBlendTreeInput(BlendTreeInput* input, memory::Allocator& allocator)
{
    // The layout and the values that the input points to are borrowed and stay alive; only the
    // record goes.
    memory::Delete(allocator, input);
}

BlendTreeOutput* CreateBlendTreeOutput(uint32_t maxBlendCount, memory::Allocator& allocator)
{
    BlendTreeOutput* output = memory::New<BlendTreeOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    output->m_OutputBlendArray = memory::AllocateArray<BlendTreeNodeOutput>(allocator, maxBlendCount);
    // If the array cannot be allocated the record is still returned, with capacity 0.
    // EvaluateBlendTree then writes no clip record and does not touch the null array.
    output->m_MaxBlendCount = output->m_OutputBlendArray != nullptr ? maxBlendCount : 0;
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    if (output->m_OutputBlendArray != nullptr)
        allocator.Deallocate(output->m_OutputBlendArray);
    memory::Delete(allocator, output);
}

BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCount, memory::Allocator& allocator)
{
    BlendTreeWorkspace* workspace = memory::New<BlendTreeWorkspace>(allocator);
    // A workspace without arrays is enough for an empty tree, because EvaluateBlendTree returns
    // before it uses them.
    if (workspace == nullptr || nodeCount == 0)
        return workspace;
    // Node weights are indexed by node and the other arrays by child position. The node count
    // suits both, as a node with distinct children cannot have more of them than the tree has
    // nodes.
    workspace->m_NodeWeights = memory::AllocateArray<float>(allocator, nodeCount);
    workspace->m_ChildWeights = memory::AllocateArray<float>(allocator, nodeCount);
    workspace->m_ChildCropIndices = memory::AllocateArray<int32_t>(allocator, nodeCount);
    workspace->m_ChildBlendVectors = memory::AllocateArray<Vector2f>(allocator, nodeCount);
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // Frees in the reverse order of allocation and skips null entries, such as those of a
    // workspace made for zero nodes.
    for (void* array :
         {static_cast<void*>(workspace->m_ChildBlendVectors), static_cast<void*>(workspace->m_ChildCropIndices),
          static_cast<void*>(workspace->m_ChildWeights), static_cast<void*>(workspace->m_NodeWeights)})
        if (array != nullptr)
            allocator.Deallocate(array);
    memory::Delete(allocator, workspace);
}

// Gives child `index` a tent-shaped weight: 1 at its own threshold, falling in a straight line to
// 0 at the thresholds on either side. The thresholds must be in ascending order. With 0, 1, 3 and
// a blend of 2, child 0 gets 0, child 1 gets (2 - 3) / (1 - 3) = 0.5 and child 2 gets (2 - 1) / (3
// - 1) = 0.5.
float WeightForIndex(const float* thresholds, uint32_t count, uint32_t index, float blend)
{
    const float t = thresholds[index];
    if (blend >= t)
    {
        if (index + 1 == count)
            return 1.0f;
        const float next = thresholds[index + 1];
        if (blend > next)
            return 0.0f;
        // The test keeps two equal thresholds from dividing by zero.
        return t - next != 0.0f ? (blend - next) / (t - next) : 1.0f;
    }
    if (index == 0)
        return 1.0f;
    const float previous = thresholds[index - 1];
    if (blend < previous)
        return 0.0f;
    return t - previous != 0.0f ? (blend - previous) / (t - previous) : 1.0f;
}

void GetWeights1d(const Blend1dDataConstant& data, float* weights, float x)
{
    const uint32_t count = data.m_ChildThresholdCount;
    if (count == 0)
        return;
    const float* thresholds = data.m_ChildThresholdArray.Get();
    // Values beyond the ends are held at the end threshold. With thresholds 0, 1, 3 and x = 5 the
    // weights are 0, 0, 1.
    const float clamped = x < thresholds[0] ? thresholds[0] : (x > thresholds[count - 1] ? thresholds[count - 1] : x);
    for (uint32_t i = 0; i < count; ++i)
        weights[i] = WeightForIndex(thresholds, count, i, clamped);
}

void GetWeightsSimpleDirectional(const Blend2dDataConstant& data, float* weights, int32_t*, Vector2f*, float x, float y)
{
    const uint32_t n = data.m_ChildPositionCount;
    const Vector2f* positions = data.m_ChildPositionArray.Get();
    if (weights == nullptr || positions == nullptr || n == 0)
        return;
    // Clearing comes first because the search below gives weights to at most two side children and
    // a centre child.
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = 0.0f;
    if (n < 2)
    {
        weights[0] = 1.0f;
        return;
    }
    const Vector2f p(x, y);
    // An input at the origin has no direction to search by. The first child placed there takes the
    // full weight; without one, the children share it equally.
    if (IsZero(p))
    {
        for (uint32_t i = 0; i < n; ++i)
            if (IsZero(positions[i]))
            {
                weights[i] = 1.0f;
                return;
            }
        for (uint32_t i = 0; i < n; ++i)
            weights[i] = 1.0f / float(n);
        return;
    }
    int32_t centre = -1, sideA = -1, sideB = -1;
    float bestA = -100000.0f, bestB = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (IsZero(positions[i]))
        {
            // Only one child may sit at the origin. A second one ends the call with all weights at
            // 0.
            if (centre >= 0)
            {
                for (uint32_t k = 0; k < n; ++k)
                    weights[k] = 0.0f;
                return;
            }
            centre = int32_t(i);
            continue;
        }
        const float length = Length(positions[i]);
        const Vector2f d(positions[i].x / length, positions[i].y / length);
        // The child direction has length 1, so this is the cosine of its angle to the input times
        // the input's length. That length is the same for each child, so the largest dot marks the
        // child closest in angle.
        const float dot = Dot(d, p);
        const float cross = d.x * p.y - d.y * p.x;
        // A positive cross product means the input lies counter-clockwise of the child. One best
        // child is kept for each side, and a child exactly in line with the input falls to side B.
        if (cross > 0.0f)
        {
            if (dot > bestA)
            {
                bestA = dot;
                sideA = int32_t(i);
            }
        }
        else if (dot > bestB)
        {
            bestB = dot;
            sideB = int32_t(i);
        }
    }
    // Stays 1 when only one side has a child; the side weights are then left at 0.
    float centreWeight = 1.0f;
    if (sideA >= 0 && sideB >= 0)
    {
        const Vector2f a = positions[sideA], b = positions[sideB];
        // Solves p = wA * a + wB * b, and the centre gets what is missing to 1. For a = (1, 0), b
        // = (0, 1) and p = (0.25, 0.25) that gives 0.25, 0.25 and a centre weight of 0.5.
        const float det = a.x * b.y - a.y * b.x;
        float wA = (b.y * p.x - b.x * p.y) / det;
        float wB = (a.x * p.y - a.y * p.x) / det;
        centreWeight = 1.0f - wA - wB;
        // The input lies beyond the line between the two children. Scaling brings their sum back
        // to 1: p = (1, 1) in the example above gives 1 and 1, which become 0.5 each with no
        // centre weight.
        if (centreWeight < 0.0f)
        {
            const float sum = wA + wB;
            wA /= sum;
            wB /= sum;
            centreWeight = 0.0f;
        }
        else if (centreWeight > 1.0f)
        {
            // The side weights sum to less than 0, so the input points away from the pair and the
            // centre takes everything.
            wA = wB = 0.0f;
            centreWeight = 1.0f;
        }
        weights[sideA] = wA;
        weights[sideB] = wB;
    }
    // Without a child at the origin the centre's share is spread over all children, which keeps
    // the total. In the example above with just those two children, each ends at 0.25 + 0.25 =
    // 0.5.
    if (centre >= 0)
        weights[centre] = centreWeight;
    else
        for (uint32_t i = 0; i < n; ++i)
            weights[i] += centreWeight / float(n);
}

float GetWeightFreeformDirectional(const Blend2dDataConstant& data, const Vector2f* vectors, int32_t i, int32_t j,
                                   const Vector2f& input)
{
    const int32_t n = int32_t(data.m_ChildPositionCount);
    // The pair tables hold n * n entries with j as the row, so i = 1, j = 2 and n = 4 give entry
    // 9. Whatever builds the tables must use the same order.
    const int32_t pair = i + n * j;
    const Vector2f pairVector = data.m_ChildPairVectorArray[pair];
    const float inverseMagnitude = data.m_ChildPairAvgMagInvArray[pair];
    float a = pairVector.x;
    float b = vectors[i].x;
    // A point at the origin has no angle, so these cases substitute another value in the angle
    // term. If both children lie in the same direction, the angle term drops out and only the
    // magnitudes count.
    if (IsZero(data.m_ChildPositionArray[i]))
        a = vectors[j].x;
    else if (IsZero(data.m_ChildPositionArray[j]))
        b = pairVector.x;
    else if (pairVector.x == 0.0f || IsZero(input))
        b = pairVector.x;
    const float denominator = pairVector.y * pairVector.y + a * a;
    // Coinciding children give no pair direction: no limit from this neighbour.
    if (!(denominator != 0.0f))
        return 1.0f;
    // Measures how far the input has moved from child i towards child j: 1 means not at all, 0
    // means all the way. With a pair vector of (1, 0) and an angle of 0.25 from child i, the
    // result is 1 - 0.25 / 1 = 0.75.
    return 1.0f - (pairVector.y * vectors[i].y * inverseMagnitude + a * b) / denominator;
}

void GetWeightsFreeformDirectional(const Blend2dDataConstant& data, float* weights, int32_t*, Vector2f* vectors,
                                   float x, float y)
{
    const uint32_t n = data.m_ChildPositionCount;
    if (n == 0)
        return;
    const Vector2f p(x, y);
    const float length = Length(p);
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vector2f position = data.m_ChildPositionArray[i];
        const float magnitude = data.m_ChildMagnitudeArray[i];
        if (IsZero(p) || IsZero(position))
        {
            // Angle 0 stands in where none exists. Leaving here also avoids the division by a zero
            // length below.
            vectors[i] = Vector2f(0.0f, length - magnitude);
            continue;
        }
        float cosine = Dot(position, p) / (length * Length(position));
        // Rounding can push the quotient slightly past 1 or -1, where acos would return NaN.
        cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
        float angle = std::acos(cosine);
        // acos gives no sign. The cross product supplies it: negative when the input lies
        // clockwise of the child.
        if (position.x * p.y - position.y * p.x < 0.0f)
            angle = -angle;
        vectors[i] = Vector2f(angle, length - magnitude);
    }
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        // The starting weight depends on the angle alone: 1 when the child points along the input,
        // 0.5 at a quarter turn and about 0 at a half turn. The neighbours can only lower it.
        float w = std::fabs(vectors[i].x) * -0.31830987f + 1.0f;
        const MotionNeighborList& neighbors = data.m_ChildNeighborListArray[i];
        for (uint32_t k = 0; k < neighbors.m_NeighborCount; ++k)
        {
            const float v =
                GetWeightFreeformDirectional(data, vectors, int32_t(i), int32_t(neighbors.m_NeighborArray[k]), p);
            // No later neighbour can raise the weight again, so the search stops here.
            if (v <= 0.0f)
            {
                w = 0.0f;
                break;
            }
            w = v < w ? v : w;
        }
        weights[i] = w;
        sum += w;
    }
    // Scales the weights to a sum of 1, so raw weights of 1 and 0.5 become about 0.67 and 0.33. If
    // all are 0, the children share equally instead of dividing by zero.
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = sum > 0.0f ? weights[i] * (1.0f / sum) : 1.0f / float(n);
}

void GetWeightsFreeformCartesian(const Blend2dDataConstant& data, float* weights, int32_t*, Vector2f* vectors, float x,
                                 float y)
{
    const uint32_t n = data.m_ChildPositionCount;
    if (n == 0)
        return;
    const Vector2f p(x, y);
    // Offsets from each child to the input. An input exactly on child i gives a zero offset, so
    // each limit computed for that child is 1 and its raw weight stays 1.
    for (uint32_t i = 0; i < n; ++i)
        vectors[i] = Vector2f(p.x - data.m_ChildPositionArray[i].x, p.y - data.m_ChildPositionArray[i].y);
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        float w = 1.0f;
        const MotionNeighborList& neighbors = data.m_ChildNeighborListArray[i];
        for (uint32_t k = 0; k < neighbors.m_NeighborCount; ++k)
        {
            const uint32_t j = neighbors.m_NeighborArray[k];
            // A child sets no limit on itself.
            if (j == i)
                continue;
            const uint32_t pair = i + n * j;
            const float v =
                1.0f - Dot(vectors[i], data.m_ChildPairVectorArray[pair]) * data.m_ChildPairAvgMagInvArray[pair];
            if (v < 0.0f)
            {
                w = 0.0f;
                break;
            }
            // The strictest neighbour decides: the weight is the smallest of the limits, capped at
            // 1.
            w = v < w ? v : w;
        }
        weights[i] = w;
        sum += w;
    }
    // A zero sum gives equal weights, as the directional blend does.
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = sum > 0.0f ? weights[i] * (1.0f / sum) : 1.0f / float(n);
}

void GetWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x, float y)
{
    switch (node.m_BlendType)
    {
    case kSimple1D:
        if (!node.m_Blend1dData.IsNull())
            GetWeights1d(*node.m_Blend1dData, weights, x);
        break;
    case kSimpleDirectional2D:
        if (!node.m_Blend2dData.IsNull())
            GetWeightsSimpleDirectional(*node.m_Blend2dData, weights, workspace.m_ChildCropIndices,
                                        workspace.m_ChildBlendVectors, x, y);
        break;
    case kFreeformDirectional2D:
        if (!node.m_Blend2dData.IsNull())
            GetWeightsFreeformDirectional(*node.m_Blend2dData, weights, workspace.m_ChildCropIndices,
                                          workspace.m_ChildBlendVectors, x, y);
        break;
    case kFreeformCartesian2D:
        if (!node.m_Blend2dData.IsNull())
            GetWeightsFreeformCartesian(*node.m_Blend2dData, weights, workspace.m_ChildCropIndices,
                                        workspace.m_ChildBlendVectors, x, y);
        break;
    // Direct blends take one parameter per child, which x and y cannot carry. EvaluateBlendTree
    // computes their weights itself, and this case only clears them.
    case kDirect:
        if (!node.m_BlendDirectData.IsNull())
            for (uint32_t i = 0; i < node.m_BlendDirectData->m_ChildBlendEventIDCount; ++i)
                weights[i] = 0.0f;
        break;
    default:
        break;
    }
}

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const AnimationSet& set)
{
    // Marks each record as unused. Written records are packed at the front, so a reader can stop
    // at the first one without a clip.
    for (uint32_t i = 0; i < output.m_MaxBlendCount; ++i)
        output.m_OutputBlendArray[i].m_ID = kBlendTreeNoClip;
    output.m_Duration = 0.0f;
    if (tree.m_NodeCount == 0)
    {
        output.m_Duration = 1.0f;
        return;
    }
    // The root is node 0 and starts with the full weight. Other nodes get their weight from their
    // parent during the walk, so a parent must stand before its children in the node array.
    workspace.m_NodeWeights[0] = 1.0f;
    uint32_t written = 0;
    int32_t leafCounter = 0;
    float weightSum = 0.0f;
    for (uint32_t index = 0; index < tree.m_NodeCount; ++index)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[index];
        const float nodeWeight = workspace.m_NodeWeights[index];
        if (node.m_ClipID == kBlendTreeNoClip)
        {
            // A blend node without children adds no weight and does not count as a leaf.
            if (node.m_ChildCount == 0)
                continue;
            float* childWeights = workspace.m_ChildWeights;
            // Relies on the enum order: the four types up to kFreeformCartesian2D are driven by
            // one or two parameters of the node.
            if (node.m_BlendType <= kFreeformCartesian2D)
            {
                // A parameter missing from the layout reads 0.
                bool foundX = false, foundY = false;
                const float x = ParameterValue(input, node.m_BlendEventID, foundX);
                const float y =
                    node.m_BlendType == kSimple1D ? 0.0f : ParameterValue(input, node.m_BlendEventYID, foundY);
                GetWeights(node, workspace, childWeights, x, y);
            }
            else if (node.m_BlendType == kDirect && !node.m_BlendDirectData.IsNull())
            {
                const BlendDirectDataConstant& direct = *node.m_BlendDirectData;
                float sum = 0.0f;
                for (uint32_t j = 0; j < node.m_ChildCount; ++j)
                {
                    bool found = false;
                    // A child beyond the event id list has no parameter and gets weight 0.
                    const uint32_t id =
                        j < direct.m_ChildBlendEventIDCount ? direct.m_ChildBlendEventIDArray[j] : kBlendTreeNoClip;
                    const float value = id == kBlendTreeNoClip ? 0.0f : ParameterValue(input, id, found);
                    childWeights[j] = value > 0.0f ? value : 0.0f;
                    sum += value;
                }
                // Normalizing only scales down: values of 1 and 3 become 0.25 and 0.75, while a
                // sum of 1 or less is left as it is.
                if (sum > 1.0f && direct.m_NormalizedBlendValues)
                    for (uint32_t j = 0; j < node.m_ChildCount; ++j)
                        childWeights[j] /= sum;
            }
            // A node's weight is the product of the child weights on its path from the root: 0.5
            // under a parent of 0.4 gives 0.2. The result must be stored now, because the next
            // blend node reuses m_ChildWeights.
            for (uint32_t j = 0; j < node.m_ChildCount; ++j)
                workspace.m_NodeWeights[node.m_ChildIndices[j]] = childWeights[j] * nodeWeight;
            continue;
        }
        // A leaf with no weight, or one that no longer fits in the output, adds neither a record
        // nor any duration.
        if (nodeWeight > 0.0f && written < output.m_MaxBlendCount)
        {
            output.m_Duration +=
                WriteClipNodeOutput(node, nodeWeight, leafCounter, set, output.m_OutputBlendArray[written++]);
            weightSum += nodeWeight;
        }
        // Counts skipped leaves too, so a clip keeps the same m_LeafIndex whatever the weights
        // are.
        ++leafCounter;
    }
    // Without any written weight the duration is 1. A sum below 1 is divided out to give a
    // weighted mean: lengths 2 and 4 at weight 0.25 each add up to 1.5, and 1.5 / 0.5 = 3. A sum
    // above 1 is not divided out.
    if (weightSum == 0.0f)
        output.m_Duration = 1.0f;
    else if (weightSum < 1.0f)
        output.m_Duration /= weightSum;
}
void DestroyBlendTreeNodeConstant(BlendTreeNodeConstant* node, memory::Allocator& allocator)
{
    if (node == nullptr)
        return;
    allocator.Deallocate(node->m_ChildIndices.Get());
    if (Blend1dDataConstant* data = node->m_Blend1dData.Get())
        allocator.Deallocate(data->m_ChildThresholdArray.Get());
    if (BlendDirectDataConstant* data = node->m_BlendDirectData.Get())
        allocator.Deallocate(data->m_ChildBlendEventIDArray.Get());
    if (Blend2dDataConstant* data = node->m_Blend2dData.Get())
    {
        allocator.Deallocate(data->m_ChildPositionArray.Get());
        allocator.Deallocate(data->m_ChildMagnitudeArray.Get());
        allocator.Deallocate(data->m_ChildPairVectorArray.Get());
        allocator.Deallocate(data->m_ChildPairAvgMagInvArray.Get());
        // Each neighbour array is reached through its entry in the list, so these go before the
        // list itself.
        for (uint32_t i = 0; i < data->m_ChildNeighborListCount && !data->m_ChildNeighborListArray.IsNull(); ++i)
            allocator.Deallocate(data->m_ChildNeighborListArray[i].m_NeighborArray.Get());
        allocator.Deallocate(data->m_ChildNeighborListArray.Get());
    }
    // The node goes last, since the pointers followed above are its members.
    allocator.Deallocate(node);
}

void DestroyBlendTreeConstant(BlendTreeConstant* tree, memory::Allocator& allocator)
{
    if (tree == nullptr)
        return;
    // Nodes are freed before the array that holds the pointers to them. Null entries are fine, as
    // the node function returns at once for them.
    for (uint32_t i = 0; i < tree->m_NodeCount && !tree->m_NodeArray.IsNull(); ++i)
        DestroyBlendTreeNodeConstant(tree->m_NodeArray[i].Get(), allocator);
    allocator.Deallocate(tree->m_NodeArray.Get());
    allocator.Deallocate(tree);
}
} // namespace animation
} // namespace marionet
