// The animation playables' base: the pass-through recursion, the descendant
// and root lookups through playables of other player types, and the binding
// updates and requests of a tree.
#include <gtest/gtest.h>

#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"

namespace animation_playable_tests
{
using director_test::DirectorFixture;
using director_test::RecordingPlayable;

// Every override notes the call and then hands over to the base class, so the tests watch the
// base's own recursion at work and don't replace it.
class CountingPlayable : public AnimationPlayable
{
public:
    void ProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                          const AnimationPlayableEvaluationInput* input,
                          AnimationPlayableEvaluationOutput* output) override
    {
        ++m_Passes;
        AnimationPlayable::ProcessAnimation(constant, input, output);
    }
    void PrepareAnimationEvents(float weight, dynamic_array<AnimationClipEventInfo>& events) override
    {
        m_EventWeight = weight;
        AnimationPlayable::PrepareAnimationEvents(weight, events);
    }
    void AllocateBindings(const AnimationPlayableEvaluationConstant* constant) override
    {
        ++m_Allocations;
        AnimationPlayable::AllocateBindings(constant);
    }
    // The node's own flag answers first. Otherwise the base decides, which is how a parent with
    // its flag off can still report what an input below it wants.
    bool GetApplyMotionX() override { return m_ApplyMotionX || AnimationPlayable::GetApplyMotionX(); }

    int m_Passes = 0;
    int m_Allocations = 0;
    // Products of the weights used here can't be negative, so -1 means that the event pass never
    // reached this node.
    float m_EventWeight = -1.0f;
    bool m_ApplyMotionX = false;
};

class AnimationPlayableTest : public DirectorFixture
{
protected:
    CountingPlayable* NewNode(PlayableGraph* graph) { return graph->ConstructPlayable<CountingPlayable>(); }
};

TEST_F(AnimationPlayableTest, OtherPlayerTypesAreTransparent)
{
    PlayableGraph* graph = NewGraph();
    CountingPlayable* top = NewNode(graph);
    CountingPlayable* bottom = NewNode(graph);
    Playable* between = graph->ConstructPlayable<RecordingPlayable>(kDirectorPlayerAny);
    // The lookup goes on at the input whose number is the output port that
    // feeds the upper node: port 1 here.
    between->SetInputCount(2);
    between->SetOutputCount(2);
    // An input port of -1 appends a new input to the target, so top, which starts without inputs,
    // gets this one as input 0.
    ASSERT_TRUE(Playable::Connect(between, top, 1, -1));
    ASSERT_TRUE(Playable::Connect(bottom, between, 0, 1));
    EXPECT_EQ(bottom, top->GetNextCompatibleDescendant(0));
    // Top has a single input, so the lookup from input 1 has nowhere to start.
    EXPECT_EQ(nullptr, top->GetNextCompatibleDescendant(1));

    // The node in between is no AnimationPlayable. A count of 1 on bottom therefore shows that the
    // pass stepped through it and arrived exactly once.
    top->ProcessAnimation(nullptr, nullptr, nullptr);
    EXPECT_EQ(1, bottom->m_Passes);
}

TEST_F(AnimationPlayableTest, EventWeightsMultiplyDownTheTree)
{
    PlayableGraph* graph = NewGraph();
    CountingPlayable* top = NewNode(graph);
    CountingPlayable* bottom = NewNode(graph);
    ASSERT_TRUE(Playable::Connect(bottom, top, 0, -1));
    top->SetInputWeight(0, 0.5f);
    dynamic_array<AnimationClipEventInfo> events;
    // The weight handed down is the incoming weight times the input's weight: 0.8 * 0.5 = 0.4.
    top->PrepareAnimationEvents(0.8f, events);
    EXPECT_FLOAT_EQ(0.4f, bottom->m_EventWeight);
}

TEST_F(AnimationPlayableTest, LeavesAnswerFalseUnlessTheirOwnTopologyChanged)
{
    PlayableGraph* graph = NewGraph();
    CountingPlayable* leaf = NewNode(graph);
    EXPECT_FALSE(leaf->GetApplyMotionX());
    EXPECT_FALSE(leaf->ComputeNeedsBindingRebuilded());

    CountingPlayable* parent = NewNode(graph);
    ASSERT_TRUE(Playable::Connect(leaf, parent, 0, -1));
    // An ordinary Connect marks the topology of the node that gains the input, and the next
    // PreProcessAnimation clears the mark again.
    EXPECT_TRUE(parent->ComputeNeedsBindingRebuilded());
    parent->PreProcessAnimation(nullptr, nullptr);
    EXPECT_FALSE(parent->ComputeNeedsBindingRebuilded());
    leaf->m_ApplyMotionX = true;
    EXPECT_TRUE(parent->GetApplyMotionX());

    CountingPlayable* other = NewNode(graph);
    // The leaf already holds input 0, so this one lands on input 1, which is the port disconnected
    // below. The mark was cleared above, so a true answer here could come only from these two
    // calls.
    ASSERT_TRUE(AnimationPlayable::ConnectNoTopologyChange(other, parent, 0, -1));
    EXPECT_FALSE(parent->HasTopologyChanged());
    AnimationPlayable::DisconnectNoTopologyChange(parent, 1);
    EXPECT_FALSE(parent->HasTopologyChanged());
}

TEST_F(AnimationPlayableTest, RequestsMarkTheRootAndTheConditionalUpdateReallocates)
{
    PlayableGraph* graph = NewGraph();
    CountingPlayable* root = NewNode(graph);
    CountingPlayable* child = NewNode(graph);
    ASSERT_TRUE(Playable::Connect(child, root, 0, -1));
    AnimationPlayableEvaluationConstant constant;
    // The last argument makes the update conditional. Nothing is allocated yet, so the first call
    // allocates both nodes, while the second finds them allocated and unasked.
    root->UpdateInternalStateRecursive(kBindingsFreeAndAllocate, &constant, true);
    EXPECT_TRUE(root->AreBindingsAllocated() && child->AreBindingsAllocated());
    root->UpdateInternalStateRecursive(kBindingsFreeAndAllocate, &constant, true);
    EXPECT_EQ(1, child->m_Allocations); // nothing asked: nothing done

    child->RequestAllocateBindings();
    EXPECT_EQ(root, PlayableTraverser::RootByType(child, kDirectorPlayerAnimation));
    EXPECT_TRUE(root->SubtreeNeedsUpdate());
    // Only the child asked, so its count goes from 1 to 2 while the root stays at 1. The update
    // also takes back both the child's request and the root's subtree mark, otherwise every later
    // conditional update would allocate again.
    root->UpdateInternalStateRecursive(kBindingsFreeAndAllocate, &constant, true);
    EXPECT_EQ(2, child->m_Allocations);
    EXPECT_EQ(1, root->m_Allocations);
    EXPECT_FALSE(root->SubtreeNeedsUpdate());
    EXPECT_FALSE(child->IsAllocationRequested());

    // On a root the request marks only the node itself.
    root->RequestAllocateBindings();
    EXPECT_FALSE(root->SubtreeNeedsUpdate());
    EXPECT_TRUE(root->IsAllocationRequested());
    // With the condition off the whole tree is freed, the child included, although only the root
    // carries a request.
    root->UpdateInternalStateRecursive(kBindingsFree, &constant, false);
    EXPECT_FALSE(root->AreBindingsAllocated() || child->AreBindingsAllocated());
}

TEST_F(AnimationPlayableTest, RootLookupStopsAtTheMarkerAndAtSharedOutputs)
{
    PlayableGraph* graph = NewGraph();
    CountingPlayable* top = NewNode(graph);
    CountingPlayable* child = NewNode(graph);
    ASSERT_TRUE(Playable::Connect(child, top, 0, -1));
    Playable::Connect(top, ReservedPortMarker(), 0, 0);
    EXPECT_EQ(nullptr, PlayableTraverser::RootByType(child, kDirectorPlayerAnimation));
    // Without a root to find, the request has no node on which to set the subtree mark, so it
    // stays on the child alone.
    child->RequestAllocateBindings();
    EXPECT_FALSE(top->SubtreeNeedsUpdate());
    EXPECT_TRUE(child->IsAllocationRequested());

    CountingPlayable* shared = NewNode(graph);
    CountingPlayable* first = NewNode(graph);
    CountingPlayable* second = NewNode(graph);
    // Two output ports feeding two parents leave no single way up, so the lookup gives null and
    // doesn't pick one of them.
    shared->SetOutputCount(2);
    ASSERT_TRUE(Playable::Connect(shared, first, 0, -1));
    ASSERT_TRUE(Playable::Connect(shared, second, 1, -1));
    EXPECT_EQ(nullptr, PlayableTraverser::RootByType(shared, kDirectorPlayerAnimation));

    // A non-animation parent ends the tree below it.
    Playable* parent = graph->ConstructPlayable<RecordingPlayable>(kDirectorPlayerAny);
    // Unlike the descendant lookup, which passes through nodes of other player types, the root
    // lookup stops below one, so this node is its own root.
    CountingPlayable* lone = NewNode(graph);
    ASSERT_TRUE(Playable::Connect(lone, parent, 0, -1));
    EXPECT_EQ(lone, PlayableTraverser::RootByType(lone, kDirectorPlayerAnimation));
}
} // namespace animation_playable_tests
