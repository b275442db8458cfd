/*
 * Works out a scale factor and a reference pixels-per-unit value for a root canvas and passes them
 * on to it. Handle is the centre: it picks one handler by the canvas's render mode and then by the
 * scale mode, and each handler ends in the same two setters. Those remember the last value sent
 * and touch the canvas only when it changes, so Handle can be repeated cheaply. OnEnable has to
 * find the canvas before this works, and OnDisable puts neutral values back. The last function
 * describes the class and its enums to the script runtime.
 */
#include "Scripts/UI/CanvasScaler.h"

#include "Scripts/Engine/Input/Input.h"
#include "corvid/ClassBuilder.h"

namespace OrreryEngine::UI
{
namespace canvas_scaler_detail
{
// How many of the given unit make one inch. A value outside the enum is treated as inches.
float UnitsPerInch(CanvasScaler::Unit unit)
{
    switch (unit)
    {
    case CanvasScaler::Centimetres:
        return 2.54f;
    case CanvasScaler::Millimetres:
        return 25.4f;
    case CanvasScaler::Inches:
        return 1.0f;
    case CanvasScaler::Points:
        return 72.0f;
    case CanvasScaler::Picas:
        return 6.0f;
    }
    return 1.0f;
}
// No component is ever 0: the screen ratios divide by it.
float AwayFromZero(float value)
{
    // Keeps the sign while widening tiny values: -0.000001 becomes -0.00001, and 800 passes
    // unchanged.
    const float kMinimum = 0.00001f;
    return value > -kMinimum && value < kMinimum ? Mathf::Sign(value) * kMinimum : value;
}
} // namespace canvas_scaler_detail

using namespace canvas_scaler_detail;

// Only stores the value; the canvas follows at the next Handle.
void CanvasScaler::set_referenceResolution(Vector2 value)
{
    m_ReferenceResolution = Vector2(AwayFromZero(value.x), AwayFromZero(value.y));
}

// The canvas must be fetched first, since Handle returns at once without one.
void CanvasScaler::OnEnable()
{
    m_ScaledCanvas = GetComponentOfType<Canvas>();
    Handle();
}

// Goes through the setters so that the remembered values are reset along with the canvas.
// Otherwise a scaler that had sent 2 would find 2 still remembered when enabled again, and would
// skip sending it.
void CanvasScaler::OnDisable()
{
    SetScaleFactor(1.0f);
    SetReferencePixelsPerUnit(100.0f);
}

void CanvasScaler::Handle()
{
    // A canvas nested in another is left alone; only the root one is scaled.
    if (!OrreryEngine::Object::op_Implicit(m_ScaledCanvas) || !m_ScaledCanvas->get_isRootCanvas())
        return;
    // Tested before the scale mode, which therefore has no effect on a canvas placed in the world.
    if (m_ScaledCanvas->get_renderMode() == RenderMode::WorldSpace)
    {
        HandleWorldCanvas();
        return;
    }
    switch (m_UiScaleMode)
    {
    case ConstantPixelSize:
        HandleConstantPixelSize();
        break;
    case ScaleWithScreenSize:
        HandleScaleWithScreenSize();
        break;
    case ConstantPhysicalSize:
        HandleConstantPhysicalSize();
        break;
    }
}

// Screen size and density play no part here: the dynamic pixels per unit serve directly as the
// scale factor.
void CanvasScaler::HandleWorldCanvas()
{
    SetScaleFactor(m_DynamicPixelsPerUnit);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::HandleConstantPixelSize()
{
    SetScaleFactor(m_ScaleFactor);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::HandleScaleWithScreenSize()
{
    Vector2 screen = Vector2(float(Screen::get_width()), float(Screen::get_height()));
    // The main screen's size is the starting point. A canvas aimed at another display takes that
    // display's rendering size, while an index beyond the known displays keeps the main screen's.
    // Testing for a positive index first also keeps a negative one out of the unsigned comparison.
    const int32_t display = m_ScaledCanvas->get_targetDisplay();
    if (display > 0 && Display::displays && uint64_t(display) < Display::displays->Length())
    {
        Display* target = Display::displays->Data()[display];
        screen = Vector2(float(target->get_renderingWidth()), float(target->get_renderingHeight()));
    }
    // With a reference of 800 x 600, a 1920 x 1080 screen gives 2.4 for the width and 1.8 for the
    // height. SmallerRatio then scales by 1.8 and LargerRatio by 2.4.
    const float widthRatio = screen.x / m_ReferenceResolution.x;
    const float heightRatio = screen.y / m_ReferenceResolution.y;
    float factor = 0.0f;
    switch (m_ScreenMatchMode)
    {
    case MatchWidthOrHeight:
    {
        // Blends the logarithms so that doubling and halving cancel out. Ratios 2 and 0.5 with a
        // match of 0.5 give logs 1 and -1, a midpoint of 0 and a factor of 1; blending the ratios
        // themselves would give 1.25. A match of 0 follows the width alone, 1 the height alone.
        const float logWidth = Mathf::Log(widthRatio, 2.0f);
        const float logHeight = Mathf::Log(heightRatio, 2.0f);
        factor = Mathf::Pow(2.0f, Mathf::Lerp(logWidth, logHeight, m_MatchWidthOrHeight));
        break;
    }
    case SmallerRatio:
        factor = Mathf::Min(widthRatio, heightRatio);
        break;
    case LargerRatio:
        factor = Mathf::Max(widthRatio, heightRatio);
        break;
    }
    SetScaleFactor(factor);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::HandleConstantPhysicalSize()
{
    float dpi = Screen::get_dpi();
    // A density of 0 means the screen's is unknown, and would scale the canvas to nothing.
    if (dpi == 0.0f)
        dpi = m_FallbackScreenDPI;
    const float unitsPerInch = UnitsPerInch(m_PhysicalUnit);
    // Pixels per physical unit: at 96 dpi with points, 96 / 72 is about 1.33.
    SetScaleFactor(dpi / unitsPerInch);
    // Expresses the sprite density in the chosen unit. For points, 100 reference pixels per unit
    // and a sprite default of 96 dpi, this is 72 * 100 / 96 = 75.
    SetReferencePixelsPerUnit(unitsPerInch * m_ReferencePixelsPerUnit / m_DefaultSpriteDPI);
}

// Compares with the value last sent, not with the canvas's present one. A factor set on the canvas
// by other code therefore stays until the scaler arrives at a different result. The canvas and the
// remembered value must be changed together.
void CanvasScaler::SetScaleFactor(float scaleFactor)
{
    if (scaleFactor == m_LastScaleFactor)
        return;
    m_ScaledCanvas->set_scaleFactor(scaleFactor);
    m_LastScaleFactor = scaleFactor;
}

// Uses the same remembered-value scheme as SetScaleFactor, with its own field, so either value can
// change without resending the other.
void CanvasScaler::SetReferencePixelsPerUnit(float referencePixelsPerUnit)
{
    if (referencePixelsPerUnit == m_LastReferencePixelsPerUnit)
        return;
    m_ScaledCanvas->set_referencePixelsPerUnit(referencePixelsPerUnit);
    m_LastReferencePixelsPerUnit = referencePixelsPerUnit;
}

// Returns true only if the three enums and the class are all registered; after a failure the
// remaining steps are skipped. The enums come first because fields of the class have their types.
bool RegisterCanvasScaler(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.UI";
    bool ok = CORVID_CLASS(image, CanvasScaler::ScaleMode, ns, "ScaleMode").Register() != nullptr;
    ok = ok && CORVID_CLASS(image, CanvasScaler::ScreenMatchMode, ns, "ScreenMatchMode").Register() != nullptr;
    ok = ok && CORVID_CLASS(image, CanvasScaler::Unit, ns, "Unit").Register() != nullptr;
    // Attached below to the settings that are to be saved. The two remembered values and the
    // canvas pointer go without it: they are working state that OnEnable and the setters fill in.
    const Class* serialized = ClassOf<SerializeField>::Get();
    // The required Canvas component is what OnEnable looks up. The handlers are registered as
    // virtual, while the two setters that guard the remembered values are not.
    ok =
        ok && CORVID_CLASS(image, CanvasScaler, ns, "CanvasScaler")
                      .Parent<EventSystems::UIBehaviour>()
                      .AttributeRecord(RequireComponent::On(ClassOf<Canvas>::Get()))
                      .Attribute(ClassOf<ExecuteInEditMode>::Get())
                      .Field("m_UiScaleMode", &CanvasScaler::m_UiScaleMode, kFieldPrivate)
                      .FieldAttribute(serialized)
                      .Field("m_ReferencePixelsPerUnit", &CanvasScaler::m_ReferencePixelsPerUnit, kFieldPrivate)
                      .FieldAttribute(serialized)
                      .Field("m_ScaleFactor", &CanvasScaler::m_ScaleFactor, kFieldPrivate)
                      .FieldAttribute(serialized)
                      .Field("m_ReferenceResolution", &CanvasScaler::m_ReferenceResolution, kFieldPrivate)
                      .FieldAttribute(serialized)
                      .Field("m_ScreenMatchMode", &CanvasScaler::m_ScreenMatchMode, kFieldPrivate)
                      .FieldAttribute(serialized)
                      .Field("m_MatchWidthOrHeight", &CanvasScaler::m_MatchWidthOrHeight, kFieldPrivate)
                      .FieldAttribute(serialized)
                      .Field("m_PhysicalUnit", &CanvasScaler::m_PhysicalUnit, kFieldPrivate)
                      .FieldAttribute(serialized)
                      .Field("m_FallbackScreenDPI", &CanvasScaler::m_FallbackScreenDPI, kFieldPrivate)
                      .FieldAttribute(serialized)
                      .Field("m_DefaultSpriteDPI", &CanvasScaler::m_DefaultSpriteDPI, kFieldPrivate)
                      .FieldAttribute(serialized)
                      .Field("m_DynamicPixelsPerUnit", &CanvasScaler::m_DynamicPixelsPerUnit, kFieldPrivate)
                      .FieldAttribute(serialized)
                      .Field("m_LastScaleFactor", &CanvasScaler::m_LastScaleFactor, kFieldPrivate)
                      .Field("m_LastReferencePixelsPerUnit", &CanvasScaler::m_LastReferencePixelsPerUnit, kFieldPrivate)
                      .Field("m_ScaledCanvas", &CanvasScaler::m_ScaledCanvas, kFieldPrivate)
                      .Method<&CanvasScaler::get_uiScaleMode>("get_uiScaleMode")
                      .Method<&CanvasScaler::set_uiScaleMode>("set_uiScaleMode")
                      .Method<&CanvasScaler::get_referencePixelsPerUnit>("get_referencePixelsPerUnit")
                      .Method<&CanvasScaler::set_referencePixelsPerUnit>("set_referencePixelsPerUnit")
                      .Method<&CanvasScaler::get_scaleFactor>("get_scaleFactor")
                      .Method<&CanvasScaler::set_scaleFactor>("set_scaleFactor")
                      .Method<&CanvasScaler::get_referenceResolution>("get_referenceResolution")
                      .Method<&CanvasScaler::set_referenceResolution>("set_referenceResolution")
                      .Method<&CanvasScaler::get_screenMatchMode>("get_screenMatchMode")
                      .Method<&CanvasScaler::set_screenMatchMode>("set_screenMatchMode")
                      .Method<&CanvasScaler::get_matchWidthOrHeight>("get_matchWidthOrHeight")
                      .Method<&CanvasScaler::set_matchWidthOrHeight>("set_matchWidthOrHeight")
                      .Method<&CanvasScaler::get_physicalUnit>("get_physicalUnit")
                      .Method<&CanvasScaler::set_physicalUnit>("set_physicalUnit")
                      .Method<&CanvasScaler::get_fallbackScreenDPI>("get_fallbackScreenDPI")
                      .Method<&CanvasScaler::set_fallbackScreenDPI>("set_fallbackScreenDPI")
                      .Method<&CanvasScaler::get_defaultSpriteDPI>("get_defaultSpriteDPI")
                      .Method<&CanvasScaler::set_defaultSpriteDPI>("set_defaultSpriteDPI")
                      .Method<&CanvasScaler::get_dynamicPixelsPerUnit>("get_dynamicPixelsPerUnit")
                      .Method<&CanvasScaler::set_dynamicPixelsPerUnit>("set_dynamicPixelsPerUnit")
                      .Method<&CanvasScaler::Update>("Update", kMethodVirtual)
                      .Method<&CanvasScaler::Handle>("Handle", kMethodVirtual)
                      .Method<&CanvasScaler::HandleWorldCanvas>("HandleWorldCanvas", kMethodVirtual)
                      .Method<&CanvasScaler::HandleConstantPixelSize>("HandleConstantPixelSize", kMethodVirtual)
                      .Method<&CanvasScaler::HandleScaleWithScreenSize>("HandleScaleWithScreenSize", kMethodVirtual)
                      .Method<&CanvasScaler::HandleConstantPhysicalSize>("HandleConstantPhysicalSize", kMethodVirtual)
                      .Method<&CanvasScaler::SetScaleFactor>("SetScaleFactor")
                      .Method<&CanvasScaler::SetReferencePixelsPerUnit>("SetReferencePixelsPerUnit")
                      .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine::UI
