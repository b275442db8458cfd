/*
 * Keeps a group's alpha and flags and tells the canvas renderers below it when their inherited
 * alpha may have changed. Loading, SetAlpha and the manager hooks all lead to NotifyChildren,
 * which walks the subtree and calls OnCanvasGroupChanged on each renderer it finds. No product is
 * computed here.
 */
#include "Runtime/UI/CanvasGroup.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/CanvasUtility.h"

#include <algorithm>

namespace UI
{
static void NotifySubtree(Transform& transform)
{
    ForEachInSubtree(transform,
                     [](GameObject& go)
                     {
                         if (CanvasRenderer* renderer = go.QueryComponent<CanvasRenderer>())
                             renderer->OnCanvasGroupChanged();
                     });
}

CanvasGroup::CanvasGroup(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

CanvasGroup::~CanvasGroup() {}

void CanvasGroup::Reset()
{
    Super::Reset();
    m_Alpha = 1.0f;
    m_Interactable = true;
    m_BlocksRaycasts = true;
    m_IgnoreParentGroups = false;
}

template <class TransferFunction> void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Alpha, "m_Alpha");
    transfer.Transfer(m_Interactable, "m_Interactable");
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
    transfer.Align();
}

void CanvasGroup::NotifyChildren()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    if (Transform* transform = go->QueryComponent<Transform>())
        NotifySubtree(*transform);
}

void CanvasGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Skips the walk when bits 1 and 4 are both set: mode 5 or 7 stays quiet, mode 1 or 4 alone
    // notifies.
    if ((mode & (1 | 4)) != (1 | 4))
        NotifyChildren();
}

void CanvasGroup::CheckConsistency()
{
    Super::CheckConsistency();
    // Brings stored data into the range SetAlpha keeps, so 1.5 becomes 1.
    m_Alpha = std::clamp(m_Alpha, 0.0f, 1.0f);
}

void CanvasGroup::SetAlpha(float alpha)
{
    if (alpha == m_Alpha)
        return;
    m_Alpha = std::clamp(alpha, 0.0f, 1.0f);
    // A disabled group just stores the value; AddToManager notifies the subtree later.
    if (GetEnabled())
        NotifyChildren();
}
} // namespace UI

IMPLEMENT_REGISTER_CLASS(UI::CanvasGroup)
IMPLEMENT_OBJECT_SERIALIZE(UI::CanvasGroup)
