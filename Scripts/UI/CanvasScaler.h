/*
 * Holds the scaling settings of one UI behaviour and the steps that apply them. Update does
 * nothing but call Handle, and Handle, like the step for each mode, is virtual, so a subclass can
 * replace a single step and keep the rest. The inline setters only store their value, so a change
 * has no effect on the canvas until Handle runs again.
 */
#pragma once
// Sets its root canvas's scale factor and reference pixels per unit every
// frame: a fixed factor, one that follows the screen against a reference
// resolution, or one that keeps physical sizes from the screen's dpi; world
// canvases take the dynamic pixels per unit. The canvas is written only when
// a value changed.
//
//   scaler->set_uiScaleMode(CanvasScaler::ScaleWithScreenSize);
//   scaler->set_referenceResolution(Vector2(800, 600));   // 1600 x 600 at match 0.5: ≈ 1.41421
//
// Main thread only.
#include "Scripts/Engine/UI/UIClasses.h"
#include "Scripts/UI/UIBehaviour.h"

namespace OrreryEngine::UI
{
class CanvasScaler : public EventSystems::UIBehaviour
{
public:
    // The explicit numbers and the fixed 32-bit type keep each mode's value stable if the
    // enumerators are reordered.
    enum ScaleMode : int32_t
    {
        ConstantPixelSize = 0,
        ScaleWithScreenSize = 1,
        ConstantPhysicalSize = 2
    };
    enum ScreenMatchMode : int32_t
    {
        MatchWidthOrHeight = 0,
        SmallerRatio = 1,
        LargerRatio = 2
    };
    enum Unit : int32_t
    {
        Centimetres = 0,
        Millimetres = 1,
        Inches = 2,
        Points = 3,
        Picas = 4
    };

    ScaleMode m_UiScaleMode = ConstantPixelSize;
    float m_ReferencePixelsPerUnit = 100.0f;
    float m_ScaleFactor = 1.0f;
    Vector2 m_ReferenceResolution = Vector2(800.0f, 600.0f);
    ScreenMatchMode m_ScreenMatchMode = MatchWidthOrHeight;
    // Blends the width ratio and the height ratio. In the example above the ratios are 1600 / 800
    // = 2 and 600 / 600 = 1, and 0.5 gives their geometric mean, √2 ≈ 1.41421, not the average
    // 1.5.
    float m_MatchWidthOrHeight = 0.0f;
    Unit m_PhysicalUnit = Points;
    float m_FallbackScreenDPI = 96.0f;
    float m_DefaultSpriteDPI = 96.0f;
    float m_DynamicPixelsPerUnit = 1.0f;
    // Starts equal to the default m_ScaleFactor, as the field below does to
    // m_ReferencePixelsPerUnit; both are there to tell a changed value from an unchanged one.
    float m_LastScaleFactor = 1.0f;
    float m_LastReferencePixelsPerUnit = 100.0f;
    Canvas* m_ScaledCanvas = nullptr;

    ScaleMode get_uiScaleMode() { return m_UiScaleMode; }
    void set_uiScaleMode(ScaleMode value) { m_UiScaleMode = value; }
    float get_referencePixelsPerUnit() { return m_ReferencePixelsPerUnit; }
    void set_referencePixelsPerUnit(float value) { m_ReferencePixelsPerUnit = value; }
    float get_scaleFactor() { return m_ScaleFactor; }
    // The floor keeps the factor above zero: a request for 0 or -2 is stored as 0.01.
    void set_scaleFactor(float value) { m_ScaleFactor = Mathf::Max(0.01f, value); }
    Vector2 get_referenceResolution() { return m_ReferenceResolution; }
    void set_referenceResolution(Vector2 value);
    ScreenMatchMode get_screenMatchMode() { return m_ScreenMatchMode; }
    void set_screenMatchMode(ScreenMatchMode value) { m_ScreenMatchMode = value; }
    float get_matchWidthOrHeight() { return m_MatchWidthOrHeight; }
    void set_matchWidthOrHeight(float value) { m_MatchWidthOrHeight = value; }
    Unit get_physicalUnit() { return m_PhysicalUnit; }
    void set_physicalUnit(Unit value) { m_PhysicalUnit = value; }
    float get_fallbackScreenDPI() { return m_FallbackScreenDPI; }
    void set_fallbackScreenDPI(float value) { m_FallbackScreenDPI = value; }
    float get_defaultSpriteDPI() { return m_DefaultSpriteDPI; }
    // Values below 1 are raised to 1, so the stored dpi cannot be zero or negative through this
    // setter.
    void set_defaultSpriteDPI(float value) { m_DefaultSpriteDPI = Mathf::Max(1.0f, value); }
    float get_dynamicPixelsPerUnit() { return m_DynamicPixelsPerUnit; }
    void set_dynamicPixelsPerUnit(float value) { m_DynamicPixelsPerUnit = value; }

    void OnEnable() override;
    void OnDisable() override;
    virtual void Update() { Handle(); }
    virtual void Handle();
    virtual void HandleWorldCanvas();
    virtual void HandleConstantPixelSize();
    virtual void HandleScaleWithScreenSize();
    virtual void HandleConstantPhysicalSize();
    void SetScaleFactor(float scaleFactor);
    void SetReferencePixelsPerUnit(float referencePixelsPerUnit);
};

bool RegisterCanvasScaler(corvid::Image* image);
} // namespace OrreryEngine::UI
