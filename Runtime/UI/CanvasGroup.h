#pragma once
// Scales the alpha of every UI element below it; a group that ignores its
// parents starts the product afresh.
//
//   UI::CanvasGroup* group = go->QueryComponent<UI::CanvasGroup>();
//   group->SetAlpha(0.5f);              // the renderers below re-send their inherited alpha
//
// Main thread only.
#include "Runtime/GameCode/Behaviour.h"

namespace UI
{
class CanvasGroup : public Behaviour
{
    DECLARE_RUNTIME_CLASS(CanvasGroup, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    CanvasGroup(MemLabelId label, ObjectCreationMode mode);
    ~CanvasGroup() override;

    static void InitializeClass() {}
    static void CleanupClass() {}

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void AddToManager() override { NotifyChildren(); }
    void RemoveFromManager() override { NotifyChildren(); }
    bool DoGUI(int, int, int) override { return false; }

    float GetAlpha() const { return m_Alpha; }
    void SetAlpha(float alpha);
    bool GetInteractable() const { return m_Interactable; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetBlocksRaycasts(bool value) { m_BlocksRaycasts = value; }
    void SetIgnoreParentGroups(bool value) { m_IgnoreParentGroups = value; }
    void SetInteractable(bool value) { m_Interactable = value; }
    // The renderers of the subtree re-send their inherited alpha.
    void NotifyChildren();

private:
    float m_Alpha = 1.0f;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;
};
} // namespace UI
