#pragma once
// Components that size their own rectangle. ContentSizeFitter sets the width
// and/or height to the minimum or preferred size its object's layout
// elements report, in the layout rebuild's control pass; AspectRatioFitter
// keeps a width-to-height ratio (one side from the other, or fitting inside
// or covering the parent) and applies it at once on every change.
//
//   fitter->set_horizontalFit(ContentSizeFitter::PreferredSize);   // sized in the next layout pass
//   aspect->set_aspectRatio(2.0f);                                  // applied now
//
// Main thread only.
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Scripts/UI/Layout.h"

namespace OrreryEngine::UI
{
class ContentSizeFitter : public EventSystems::UIBehaviour
{
public:
    enum FitMode : int32_t
    {
        Unconstrained = 0,
        MinSize = 1,
        PreferredSize = 2 // and any other value
    };

    FitMode m_HorizontalFit = Unconstrained;
    FitMode m_VerticalFit = Unconstrained;
    RectTransform* m_CachedRect = nullptr;
    DrivenRectTransformTracker m_DrivenTracker;

    FitMode get_horizontalFit() { return m_HorizontalFit; }
    void set_horizontalFit(FitMode value);
    FitMode get_verticalFit() { return m_VerticalFit; }
    void set_verticalFit(FitMode value);
    RectTransform* get_rectTransform();

    virtual void SetLayoutHorizontal();
    virtual void SetLayoutVertical() { HandleSelfFittingAlongAxis(1); }

    void OnEnable() override { SetDirty(); }
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override { SetDirty(); }

protected:
    void HandleSelfFittingAlongAxis(int32_t axis);
    void SetDirty();
};

class AspectRatioFitter : public EventSystems::UIBehaviour
{
public:
    enum AspectMode : int32_t
    {
        None = 0,
        WidthControlsHeight = 1,
        HeightControlsWidth = 2,
        FitInParent = 3,
        EnvelopeParent = 4
    };

    AspectMode m_AspectMode = None;
    float m_AspectRatio = 1.0f;
    RectTransform* m_CachedRect = nullptr;
    bool m_DelayedSetDirty = false; // set on enable: the next Update applies the ratio
    DrivenRectTransformTracker m_DrivenTracker;

    AspectMode get_aspectMode() { return m_AspectMode; }
    void set_aspectMode(AspectMode value);
    float get_aspectRatio() { return m_AspectRatio; }
    void set_aspectRatio(float value);
    RectTransform* get_rectTransform();

    virtual void SetLayoutHorizontal() {}
    virtual void SetLayoutVertical() {}

    void OnEnable() override { m_DelayedSetDirty = true; }
    void OnDisable() override;
    virtual void Update();
    void OnRectTransformDimensionsChange() override { UpdateRect(); }

protected:
    void SetDirty() { UpdateRect(); }
    // A ratio at or below 0 has no rectangle: nothing changes.
    void UpdateRect();
    Vector2 GetParentSize();
    float GetSizeDeltaToProduceSize(float size, int32_t axis);
};

bool RegisterFitters(corvid::Image* image);
} // namespace OrreryEngine::UI
