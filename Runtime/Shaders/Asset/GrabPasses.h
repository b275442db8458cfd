#pragma once
// Grab passes: a pass that draws nothing and copies what the camera has rendered
// so far into a temporary texture, which later passes sample under a property
// name. An unnamed grab ("_GrabTexture") copies again for every object drawn with
// it; a named grab copies once per render-loop run and is shared by every pass
// that names it in that run.
//
//   Tintwork::GrabPasses grabs;                          // one per forward render loop
//   if (grabs.Add(*pass, camera)) ...                    // prepared: the loop marks the pass
//   pass->ApplyPass(key, sheet, context, shader, nullptr, &grabs);   // copies when due, binds
//   Tintwork::ClearGrabPassFrameState();                 // after the loop: textures back to the pool
//
// Add, the immediate path (ApplyGrabPassMainThread) and the clean-up run on the
// main thread; ApplyGrabPass only reads a prepared entry, copies through the
// device and sets the entry's grabbed bit, so it may run wherever passes are
// applied while the main thread leaves the set alone.
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace Tintwork
{
class Pass;
struct ShaderPassContext;

// What a grab needs of the camera that renders (the camera subsystem fills it).
struct GrabCamera
{
    Rectf pixelRect;  // the camera's rectangle in pixels
    Rectf renderRect; // the rectangle of its target it renders into
    bool hdr = false;
    bool allowDynamicResolution = false;
    bool stereoTarget = false;                    // renders into a stereo eye texture
    RenderTexture* stereoTargetTexture = nullptr; // that texture, when it has one
};
// The camera rendering now, null when none renders. Render loops install the
// source; without one there is no current camera.
void SetCurrentGrabCameraSource(const GrabCamera* (*source)());
const GrabCamera* GetCurrentGrabCamera();

// The textures grabbed during the current render-loop run (pool textures named "GrabPass Temp").
struct GrabPassState
{
    RenderTexture* defaultGrabTexture = nullptr;
    std::vector<std::pair<int32_t, RenderTexture*>> namedGrabTextures; // in order of first use
};
GrabPassState& GetGrabPassState();

// "_GrabTexture": the property of unnamed grabs.
FastPropertyName GetDefaultGrabTextureName();

class GrabPasses
{
public:
    enum EntryFlags : uint8_t
    {
        kIsDefaultName = 1, // the grab has no name
        kGrabbed = 2        // already copied in this run
    };
    struct Entry
    {
        ShaderPropertySheet properties; // the texture under its name, with its auxiliary vectors
        RenderSurfaceHandle surface;    // colour surface (resolve surface when antialiased)
        RenderTextureDesc textureDesc;
        RectInt grabRect;
        uint8_t flags = 0;
    };

    GrabPasses() = default;
    // Frees the entries; the textures stay with the grab state.
    ~GrabPasses();
    GrabPasses(const GrabPasses&) = delete;
    GrabPasses& operator=(const GrabPasses&) = delete;

    // Prepares the pass's grab for this loop run: true when prepared (or already
    // was), false when no texture with a colour surface could be had.
    bool Add(const Pass& pass, const GrabCamera& camera);
    // Copies the target into the prepared texture when due and binds it into the context.
    static void ApplyGrabPass(FastPropertyName name, const ShaderPassContext& context, GrabPasses& grabPasses);
    // The immediate grab for the current camera (nothing without one).
    static void ApplyGrabPassMainThread(FastPropertyName name, const ShaderPassContext& context);
    // Forgets the grab state's textures without releasing them (the pool was emptied).
    static void DidClearAllTempRenderTextures();

    const Entry* Find(FastPropertyName key) const;
    size_t GetEntryCount() const { return m_Entries.size(); }

private:
    std::map<int32_t, Entry*> m_Entries;
};

// The descriptor a grab texture asks for: the active render texture's size,
// depth, dimension and format, else the camera's pixel size and target format;
// no depth, one sample.
RenderTextureDesc GetDesiredRenderTextureDesc(const GrabCamera& camera);
// The grab texture of a name for this run: a new one for an unnamed grab (the
// previous goes back to the pool), the run's one for a named grab (found set).
// Null when the pool gives none.
RenderTexture* GetSizedTexture(const GrabCamera& camera, FastPropertyName name, bool unnamed, bool grabNow,
                               bool& found);
// Releases every grab texture of the run to the pool; after each render loop.
void ClearGrabPassFrameState();
} // namespace Tintwork
