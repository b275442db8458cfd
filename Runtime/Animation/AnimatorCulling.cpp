// An Animator's visibility culling: the renderers on its game object and below
// it, watched through their object events, decide its visible flag, which the
// update passes read.
#include "Runtime/Animation/Animator.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Interfaces/RendererVisibility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/marionet/animation/Avatar.h"

namespace animator_culling_detail
{
const Orrery::Type* RendererType()
{
    // Looked up once, and whatever the first call finds is kept for the rest of the run, so the
    // type has to be registered before culling code first runs.
    static const Orrery::Type* s_Type = Orrery::Type::FindTypeByName("Renderer");
    return s_Type;
}
} // namespace animator_culling_detail

// Answers false for a null type, and for every type when the renderer type was not found.
bool Animator::IsRendererType(const Orrery::Type* type)
{
    const Orrery::Type* renderer = animator_culling_detail::RendererType();
    return type != nullptr && renderer != nullptr && type->IsDerivedFrom(renderer);
}

void Animator::InitializeVisibilityCulling()
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    // Unsubscribes from the old set first, since the hierarchy may have changed since it was
    // collected.
    ClearContainedRenderers();
    if (m_CullingMode == kCullNone)
    {
        // With no renderers watched in this mode, no event arrives later to clear the flag.
        m_Visible = true;
        return;
    }
    if (Transform* transform = GetGameObject().QueryTransform())
        RecomputeContainedRenderersRecurse(*transform);
    // Assigned directly and not through SetVisibleRenderers, so no immediate evaluation and no
    // play or pause follows from here.
    m_Visible = IsAnyRendererVisible();
}

void Animator::ClearContainedRenderers()
{
    // Entries are resolved by instance id; a renderer that no longer exists gives null and has
    // nothing to unsubscribe.
    for (const PPtr<Orrery::Component>& entry : m_ContainedRenderers)
        if (Object* renderer = Object::IDToPointer(entry.GetInstanceID()))
            renderer->RemoveEvent(&Animator::AnimatorVisibilityCallback, this);
    m_ContainedRenderers.clear();
}

void Animator::RecomputeContainedRenderersRecurse(Transform& transform)
{
    // Inactive game objects count too: they may become active while culled.
    if (Orrery::Component* renderer =
            transform.GetGameObject().QueryComponentByType(animator_culling_detail::RendererType()))
    {
        m_ContainedRenderers.push_back(PPtr<Orrery::Component>(renderer));
        // Keeps it to one subscription per renderer, which the single RemoveEvent in
        // ClearContainedRenderers then undoes.
        if (!renderer->HasEvent(&Animator::AnimatorVisibilityCallback, this))
            renderer->AddEvent(&Animator::AnimatorVisibilityCallback, this);
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        RecomputeContainedRenderersRecurse(transform.GetChild(i));
}

bool Animator::IsAnyRendererVisible() const
{
    // Without the visibility hook no renderer counts as visible.
    if (gRendererVisibleInScene == nullptr)
        return false;
    for (const PPtr<Orrery::Component>& entry : m_ContainedRenderers)
    {
        Object* object = Object::IDToPointer(entry.GetInstanceID());
        if (object != nullptr && gRendererVisibleInScene(*static_cast<Orrery::Component*>(object)))
            return true;
    }
    return false;
}

void Animator::RemoveContainedRenderer(const Object* renderer)
{
    const int32_t id = renderer->GetInstanceID();
    for (size_t i = 0; i < m_ContainedRenderers.size(); ++i)
        if (m_ContainedRenderers[i].GetInstanceID() == id)
        {
            // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves
            // C, B.
            m_ContainedRenderers[i] = m_ContainedRenderers.back();
            m_ContainedRenderers.pop_back();
            return;
        }
}

void Animator::AnimatorVisibilityCallback(void* userData, void* sender, int eventCode)
{
    Animator& animator = *static_cast<Animator*>(userData);
    switch (eventCode)
    {
    case kBecameVisibleEvent:
        // One visible renderer is enough, so no scan is needed.
        animator.SetVisibleRenderers(true);
        break;
    case kBecameInvisibleEvent:
        // Another renderer may still be visible, so the whole list is asked again.
        animator.SetVisibleRenderers(animator.IsAnyRendererVisible());
        break;
    case kWillDestroyEvent:
        // Taken out before the scan, so that the renderer being destroyed can no longer count as
        // visible.
        animator.RemoveContainedRenderer(static_cast<const Object*>(sender));
        animator.SetVisibleRenderers(animator.IsAnyRendererVisible());
        break;
    default:
        break;
    }
}

void Animator::SetVisibleRenderers(bool visible)
{
    // Compared before m_Visible is overwritten; only the change from hidden to visible triggers
    // the evaluation below.
    const bool becameVisible = visible && !m_Visible;
    m_Visible = visible;
    if (!IsWorldPlaying() || !IsActiveAndEnabled())
        return;
    if (becameVisible)
    {
        TimeManager* time = GetTimeManagerPtr();
        if (time == nullptr || time->GetDeltaTime() == 0.0f || !m_Graph.IsValid())
            return;
        if (Prepare())
        {
            // Brought up to date at once: the frame it becomes visible shows its pose.
            const bool doFirstPass = m_CullingMode == kCullCompletely || m_AvatarMemory->m_FirstEval;
            // Set only after doFirstPass has read it; the other way round, the first pass would be
            // requested every time.
            m_AvatarMemory->m_FirstEval = true;
            m_AvatarMemory->m_SkeletonPoseOutputReady = false;
            if (m_Graph.IsValid() && m_ControllerPlayable != nullptr)
                if (PlayableOutput* output = m_Output.GetObject())
                {
                    // UpdateAvatars takes a list, so this animator's output is passed as a list of
                    // one.
                    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
                    outputs.push_back(output);
                    UpdateAvatars(outputs, doFirstPass, true, true);
                }
        }
    }
    SyncPlayStateToCulling();
}

void Animator::SyncPlayStateToCulling()
{
    // Both conditions are needed: a hidden animator in any other culling mode keeps its playables
    // playing.
    const bool pause = !m_Visible && m_CullingMode == kCullCompletely;
    for (const BoundPlayable& entry : m_BoundPlayables)
        if (Playable* source = entry.m_Source.GetObject())
        {
            if (pause)
                source->Pause();
            else
                source->Play();
        }
}
