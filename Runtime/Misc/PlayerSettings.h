/*
 * Holds the player options as one serialized record and gives the rest of the program typed access
 * to it. The path of the data is the Transfer template of PlayerSettings, which runs through the
 * base class, its own fields and the nested parts in a fixed order, so the same code describes
 * reading, writing and layout. Nested option groups have Transfer functions of their own, and the
 * splash-screen part adds its fields straight into the parent's record. Once a record is loaded,
 * callers go through the free functions at the end to reach the manager, then use its getters. The
 * frame-rate and cursor hooks are plain function pointers that other modules install, so this
 * header needs no knowledge of them.
 */
#pragma once
// The global manager of the project's player options: identity, orientations,
// display-buffer and rendering switches, audio-session choices, the start-up
// splash screen, colour space and gamuts, and many options of other platforms
// carried with the record unread. The first object of "globalgamemanagers"
// (context slot 0), loaded before any graphics exist and only read afterwards:
//
//   PlayerSettings* settings = GetPlayerSettingsPtr();      // null before loading
//   if (settings->GetAutoRotationAllowed(2)) ...            // landscape right
//   int space = GetActiveColorSpace();                      // 0 gamma, 1 linear, -1 none
//   bool splash = settings->GetSplashScreen().GetShowOrrerySplashScreen();
//
//   SetTargetFrameRate(60);                                 // scripts; the shell hears of it
//   int fps = GetTargetFrameRate();                         // -1 until a script asks
//
// Main thread only.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/SerializeValueTypes.h"

#include <cstdint>
#include <type_traits>

// "Rectf": "x", "y", "width", "height".
template <> struct SerializeTraits<Rectf> : SerializeTraitsBase<Rectf>
{
    // The type name under which a rectangle appears in the record's layout. It is part of the
    // stored format, so it has to stay the same even if the C++ type is renamed.
    static const char* GetTypeString() { return "Rectf"; }
    template <class TransferFunction> static void Transfer(Rectf& rect, TransferFunction& transfer)
    {
        // The order of these four calls is the byte order of a stored rectangle. Size follows
        // position, so a rectangle of 0, 0, 1, 1 is stored as x 0, y 0, width 1, height 1.
        transfer.Transfer(rect.x, "x");
        transfer.Transfer(rect.y, "y");
        transfer.Transfer(rect.width, "width");
        transfer.Transfer(rect.height, "height");
    }
};

namespace player_settings_detail
{
// Names of classes that are not part of the program yet, so that references to
// them serialize as "PPtr<Texture2D>" and "PPtr<Sprite>". Only the instance id
// is kept; nothing here dereferences them.
struct Texture2DName
{
    // Stands in for the class name that PPtr asks its type argument for, which lets the reference
    // type be written without a definition of the texture class.
    static const char* GetTypeString() { return "Texture2D"; }
};
// Kept separate from Texture2DName although both are empty, because the template argument is what
// makes the two reference types different.
struct SpriteName
{
    static const char* GetTypeString() { return "Sprite"; }
};
} // namespace player_settings_detail

// A distinct C++ type from the sprite reference below, so the compiler rejects passing one where
// the other is declared, even though both carry just an instance id.
typedef PPtr<player_settings_detail::Texture2DName> PlayerSettingsTextureRef;
// Used by SplashScreenLogo; the background and cursor images use the texture reference instead.
typedef PPtr<player_settings_detail::SpriteName> PlayerSettingsSpriteRef;

// Declared early because the two classes refer to each other: the splash part keeps a reference to
// its owner, while PlayerSettings holds the splash part by value and so needs its full definition
// first. Until PlayerSettings is defined, the splash part can only name it.
class PlayerSettings;

// One entry of the splash screen's logo list: which sprite to show and how long for. Entries are
// stored one after another in the order of the list.
struct SplashScreenLogo
{
    DECLARE_SERIALIZE(SplashScreenLogo)

    PlayerSettingsSpriteRef logo;
    // An entry made in code starts at 2.0. When a record is read, the stored number replaces it;
    // no range is checked here, so zero or a negative number passes through.
    float duration = 2.0f;
};

// Defined in the header because it is a template: each transfer kind that handles the logo list
// has to be able to instantiate it.
template <class TransferFunction> void SplashScreenLogo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(logo, "logo");
    transfer.Transfer(duration, "duration");
    // Ends the entry on an aligned position so that the next one in the list starts cleanly. The
    // padding is part of the stored layout and must match on reading and writing.
    transfer.Align();
}

// The splash-screen fields of the player settings, serialized inline in the
// parent record (no node of their own).
class PlayerSettingsSplashScreen
{
public:
    // Binds the owner for the lifetime of the object. The part is a member of PlayerSettings, so
    // it is built while its owner is still under construction; the owner's later members are not
    // ready to be used at that moment.
    PlayerSettingsSplashScreen(PlayerSettings& owner, MemLabelId label);

    // The player settings that hold this part.
    PlayerSettings& GetOwner() const { return m_Owner; }

    // Defaults of every field; empties the logo list.
    void Reset();
    // Does nothing, so out-of-range values stay in the fields as they were loaded or set. The
    // overlay opacity is corrected in its getter instead.
    void CheckConsistency() {}

    // Whether the splash screen is shown at all is stored apart from whether the logo is shown.
    // Neither flag is derived from the other here, so a caller that cares about both has to ask
    // for both.
    bool GetShowOrrerySplashScreen() const { return m_ShowOrrerySplashScreen; }
    bool GetShowOrrerySplashLogo() const { return m_ShowOrrerySplashLogo; }
    const ColorRGBAf& GetSplashScreenBackgroundColor() const { return m_SplashScreenBackgroundColor; }
    // The stored opacity, or 0 when it is negative.
    float GetSplashScreenOverlayOpacity() const
    {
        // Corrects the low end only and leaves the field alone: a stored -0.25 is returned as 0,
        // 0.5 is returned as 0.5, and 1.5 is returned as 1.5. A caller that needs an upper limit
        // of 1 has to apply it.
        return m_SplashScreenOverlayOpacity < 0.0f ? 0.0f : m_SplashScreenOverlayOpacity;
    }
    // Animation, logo style and draw mode are returned as plain integers exactly as stored. No
    // range check is made, so code that switches on them needs a branch for unexpected values.
    int GetSplashScreenAnimation() const { return m_SplashScreenAnimation; }
    int GetSplashScreenLogoStyle() const { return m_SplashScreenLogoStyle; }
    int GetSplashScreenDrawMode() const { return m_SplashScreenDrawMode; }
    float GetSplashScreenBackgroundAnimationZoom() const { return m_SplashScreenBackgroundAnimationZoom; }
    float GetSplashScreenLogoAnimationZoom() const { return m_SplashScreenLogoAnimationZoom; }
    // The aspect and the UV rectangle for each screen direction are independent stored values.
    // Nothing here recomputes them when the background texture reference changes.
    float GetSplashScreenBackgroundLandscapeAspect() const { return m_SplashScreenBackgroundLandscapeAspect; }
    float GetSplashScreenBackgroundPortraitAspect() const { return m_SplashScreenBackgroundPortraitAspect; }
    const Rectf& GetSplashScreenBackgroundLandscapeUvs() const { return m_SplashScreenBackgroundLandscapeUvs; }
    const Rectf& GetSplashScreenBackgroundPortraitUvs() const { return m_SplashScreenBackgroundPortraitUvs; }
    // Chosen when the settings are const. The reference points at the live list, so it shows later
    // changes and must not be kept across a Reset, which empties the list.
    const dynamic_array<SplashScreenLogo>& GetSplashScreenLogos() const { return m_SplashScreenLogos; }
    // Returned by value, which is cheap because the reference is only an instance id. The caller
    // gets an id and has to resolve it to a texture itself.
    PlayerSettingsTextureRef GetSplashScreenBackgroundLandscape() const { return m_SplashScreenBackgroundLandscape; }
    PlayerSettingsTextureRef GetSplashScreenBackgroundPortrait() const { return m_SplashScreenBackgroundPortrait; }
    PlayerSettingsTextureRef GetVirtualRealitySplashScreen() const { return m_VirtualRealitySplashScreen; }
    PlayerSettingsTextureRef GetHolographicTrackingLossScreen() const { return m_HolographicTrackingLossScreen; }

    // Settings as a project (or a test) sets them before the splash starts.
    void SetShowOrrerySplashScreen(bool show) { m_ShowOrrerySplashScreen = show; }
    void SetShowOrrerySplashLogo(bool show) { m_ShowOrrerySplashLogo = show; }
    void SetSplashScreenBackgroundColor(const ColorRGBAf& color) { m_SplashScreenBackgroundColor = color; }
    // Stores the number unchecked. A negative opacity stays in the field and is transferred as it
    // is, although the getter reports it as 0.
    void SetSplashScreenOverlayOpacity(float opacity) { m_SplashScreenOverlayOpacity = opacity; }
    void SetSplashScreenLogoStyle(int style) { m_SplashScreenLogoStyle = style; }
    void SetSplashScreenAnimation(int animation) { m_SplashScreenAnimation = animation; }
    // Chosen when the settings are not const, even if the caller only wants to read. Adding
    // entries can move the array's storage, so don't hold pointers or references to entries while
    // adding.
    dynamic_array<SplashScreenLogo>& GetSplashScreenLogos() { return m_SplashScreenLogos; }

    // Called directly by PlayerSettings::Transfer with the parent's transfer object, so the
    // version it sees is that of the player settings and its field names share the parent's name
    // space. A name used here must not be used again in the parent.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // A reference member cannot be rebound, so the compiler provides no copy assignment for this
    // class, nor for PlayerSettings, which contains it. It is not part of the stored record.
    PlayerSettings& m_Owner;
    // The fields from here on are declared in the order in which Transfer stores them. They have
    // no initialisers in the class, so a new field needs a starting value in Reset as well as a
    // place in Transfer.
    ColorRGBAf m_SplashScreenBackgroundColor;
    bool m_ShowOrrerySplashScreen;
    bool m_ShowOrrerySplashLogo;
    float m_SplashScreenOverlayOpacity;
    int32_t m_SplashScreenAnimation;
    int32_t m_SplashScreenLogoStyle;
    int32_t m_SplashScreenDrawMode;
    float m_SplashScreenBackgroundAnimationZoom;
    float m_SplashScreenLogoAnimationZoom;
    float m_SplashScreenBackgroundLandscapeAspect;
    float m_SplashScreenBackgroundPortraitAspect;
    Rectf m_SplashScreenBackgroundLandscapeUvs;
    Rectf m_SplashScreenBackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    PlayerSettingsTextureRef m_SplashScreenBackgroundLandscape;
    PlayerSettingsTextureRef m_SplashScreenBackgroundPortrait;
    PlayerSettingsTextureRef m_VirtualRealitySplashScreen;
    // The last splash field in the record. A field added after it moves everything that
    // PlayerSettings stores after its splash part.
    PlayerSettingsTextureRef m_HolographicTrackingLossScreen;
};

// The current splash background and the previous default, which old records
// (version 12 and below) that kept it are converted from.
constexpr ColorRGBAf kDefaultSplashBackgroundColor(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f);
// Compared for exact equality with the loaded colour in PlayerSettingsSplashScreen::Transfer. The
// components must stay these precise quotients, since even a small rounding change would stop old
// records from matching.
constexpr ColorRGBAf kEbonyClayBackgroundColor(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);

// Index order of the supported aspect ratios in memory.
enum AspectRatio
{
    // Index 0 in memory but last in the stored record. AspectRatios::Transfer handles this entry
    // separately, so the enum values cannot be read as stored positions.
    kAspectOthers = 0,
    kAspect4by3 = 1,
    kAspect5by4 = 2,
    kAspect16by10 = 3,
    kAspect16by9 = 4,
    // Sizes both the flag array and the table of names, so a new ratio needs a value below this
    // one, a raised count and a matching name.
    kAspectRatioCount = 5
};
// Indexed by AspectRatio: entry i names the flag enabled[i]. The order therefore follows the enum
// and not the stored order; putting "Others" last in the table would attach names to the wrong
// flags.
extern const char* const kAspectRatioSerializeNames[kAspectRatioCount];

// One flag per aspect ratio, all on by default, so a project that never touched the setting
// supports every ratio listed in the enum.
struct AspectRatios
{
    DECLARE_SERIALIZE(AspectRatios)

    bool enabled[kAspectRatioCount] = {true, true, true, true, true};
};

// The stored order is 1, 2, 3, 4, 0: 4by3, 5by4, 16by10, 16by9, then Others. Starting the loop at
// 0 would shift each flag by one place in records that are read by position.
template <class TransferFunction> void AspectRatios::Transfer(TransferFunction& transfer)
{
    // Indices 1 to 4 first, "Others" (index 0) last.
    for (int i = 1; i < kAspectRatioCount; ++i)
        transfer.Transfer(enabled[i], kAspectRatioSerializeNames[i]);
    // Placed after the loop to keep "Others" in its stored position at the end, despite its index
    // of 0.
    transfer.Transfer(enabled[kAspectOthers], kAspectRatioSerializeNames[kAspectOthers]);
    // Five flags of one byte each do not fill a whole number of four-byte words: 5 bytes need 3 of
    // padding to reach 8. Without this the field that follows would start in the middle of a word.
    transfer.Align();
}

// VR device options: carried with the record, read by nothing in the player.
struct VRDeviceNoneSettings
{
    // The name given to the macro is not the struct's name. The same holds for the Google,
    // HoloLens and Oculus groups below, so renaming a struct does not call for changing its macro
    // argument.
    DECLARE_SERIALIZE(DeviceNone)
};
// Stores no data. VRSettings still transfers this member, which keeps its place in the description
// of the layout even though it adds no bytes of its own.
template <class TransferFunction> void VRDeviceNoneSettings::Transfer(TransferFunction&) {}

// Shares the macro argument Google with VRDaydreamSettings. The two are told apart by their field
// names in VRSettings, cardboard and daydream.
struct VRCardboardSettings
{
    DECLARE_SERIALIZE(Google)
    int32_t depthFormat = 0;
    bool enableTransitionView = false;
};
template <class TransferFunction> void VRCardboardSettings::Transfer(TransferFunction& transfer)
{
    // TRANSFER is given the field alone, with no separate name string as in the Transfer calls
    // elsewhere. Treat the field names in these VR groups as part of the stored format.
    TRANSFER(depthFormat);
    transfer.Align();
    // The group ends on a flag with no Align of its own; VRSettings pads after it. If this struct
    // were stored elsewhere, that code would have to do the same.
    TRANSFER(enableTransitionView);
}

// Two integers follow the three flags, so this group needs padding inside it and not just at its
// end.
struct VRDaydreamSettings
{
    DECLARE_SERIALIZE(Google)
    int32_t depthFormat = 0;
    bool useSustainedPerformanceMode = false;
    bool enableVideoLayer = false;
    bool useProtectedVideoMemory = false;
    int32_t minimumSupportedHeadTracking = 0;
    // The default span of head tracking runs from 0 to 1. The two limits are stored independently,
    // and nothing here makes sure that the minimum stays at or below the maximum.
    int32_t maximumSupportedHeadTracking = 1;
};
template <class TransferFunction> void VRDaydreamSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(depthFormat);
    TRANSFER(useSustainedPerformanceMode);
    TRANSFER(enableVideoLayer);
    TRANSFER(useProtectedVideoMemory);
    // Three one-byte flags leave one byte to fill in a four-byte word. The padding here puts the
    // minimum and maximum that follow on a whole-word position.
    transfer.Align();
    TRANSFER(minimumSupportedHeadTracking);
    TRANSFER(maximumSupportedHeadTracking);
}

struct VRHoloLensSettings
{
    // The depth format starts at 1 in this group, while the Cardboard and Daydream groups start at
    // 0, so the defaults cannot be shared between them.
    DECLARE_SERIALIZE(HoloLens)
    int32_t depthFormat = 1;
    bool depthBufferSharingEnabled = false;
};
template <class TransferFunction> void VRHoloLensSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(depthFormat);
    TRANSFER(depthBufferSharingEnabled);
}

// Two flags and nothing else: 2 bytes of data, which the Align in VRSettings then pads out.
struct VROculusSettings
{
    DECLARE_SERIALIZE(Oculus)
    bool sharedDepthBuffer = false;
    bool dashSupport = false;
};
template <class TransferFunction> void VROculusSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(sharedDepthBuffer);
    TRANSFER(dashSupport);
}

// Gathers the device groups into the single vrSettings field of the player settings. The members
// are stored in the order in which they are declared.
struct VRSettings
{
    DECLARE_SERIALIZE(VRSettings)
    VRDeviceNoneSettings none;
    VRCardboardSettings cardboard;
    VRDaydreamSettings daydream;
    VRHoloLensSettings hololens;
    VROculusSettings oculus;
};
template <class TransferFunction> void VRSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(none);
    // Each group is followed by an Align because several of them end on a single flag. Dropping
    // one would shift the groups after it for any reader that works by position.
    transfer.Align();
    TRANSFER(cardboard);
    transfer.Align();
    TRANSFER(daydream);
    transfer.Align();
    TRANSFER(hololens);
    transfer.Align();
    TRANSFER(oculus);
    transfer.Align();
}

class PlayerSettings : public GlobalGameManager
{
    DECLARE_RUNTIME_CLASS(PlayerSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    // An unnamed enum gives the class a compile-time constant without a static member that would
    // need a definition.
    enum
    {
        kStackTraceTypeCount = 6 // one per log type
    };

    PlayerSettings(MemLabelId label, ObjectCreationMode mode);
    ~PlayerSettings() override;

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass() {}

    void Reset() override;
    // Overrides the base with an empty body, so nothing is adjusted by this call; defaults come
    // from Reset.
    void SmartReset() override {}
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // "m_ActiveColorSpace": 0 gamma, 1 linear.
    int GetColorSpace() const { return m_ActiveColorSpace; }
    // Returns m_MobileMTRenderingBaked, not m_MTRendering; GetMTRendering gives the latter. The
    // two can differ, and Transfer fills this one only when reading, so it does not follow a
    // change to the other flag.
    bool GetMTRenderingRuntime() const { return m_MobileMTRenderingBaked; }
    // 0 portrait, 1 portrait upside down, 2 landscape right, 3 landscape left;
    // any other value logs "orientation out of range" and gives false.
    bool GetAutoRotationAllowed(int orientation) const;

    // The overload without const gives write access to the splash part. Changes go straight into
    // the live settings.
    PlayerSettingsSplashScreen& GetSplashScreen() { return m_SplashScreen; }
    const PlayerSettingsSplashScreen& GetSplashScreen() const { return m_SplashScreen; }

    const OrreryGUID& GetProductGUID() const { return m_ProductGUID; }
    bool GetAndroidProfiler() const { return m_AndroidProfiler; }
    bool GetAndroidFilterTouchesWhenObscured() const { return m_AndroidFilterTouchesWhenObscured; }
    int GetDefaultScreenOrientation() const { return m_DefaultScreenOrientation; }
    int GetTargetDevice() const { return m_TargetDevice; }
    bool GetUseOnDemandResources() const { return m_UseOnDemandResources; }
    int GetAccelerometerFrequency() const { return m_AccelerometerFrequency; }
    // This and the other string getters return a reference to the member itself. Copy the string
    // if it has to outlast a Reset or another load of the settings.
    const core::string& GetCompanyName() const { return m_CompanyName; }
    const core::string& GetProductName() const { return m_ProductName; }
    PlayerSettingsTextureRef GetDefaultCursor() const { return m_DefaultCursor; }
    const Vector2f& GetCursorHotspot() const { return m_CursorHotspot; }
    int GetDefaultScreenWidth() const { return m_DefaultScreenWidth; }
    int GetDefaultScreenHeight() const { return m_DefaultScreenHeight; }
    int GetDefaultScreenWidthWeb() const { return m_DefaultScreenWidthWeb; }
    int GetDefaultScreenHeightWeb() const { return m_DefaultScreenHeightWeb; }
    int GetStereoRenderingPath() const { return m_StereoRenderingPath; }
    // The stored project option. Code that wants the value carried for the running player uses
    // GetMTRenderingRuntime.
    bool GetMTRendering() const { return m_MTRendering; }
    // The length is whatever the list holds; this getter does not promise kStackTraceTypeCount
    // entries. Check the size before indexing by log type.
    const dynamic_array<int32_t>& GetStackTraceTypes() const { return m_StackTraceTypes; }
    int GetIOSShowActivityIndicatorOnLoading() const { return m_IOSShowActivityIndicatorOnLoading; }
    int GetAndroidShowActivityIndicatorOnLoading() const { return m_AndroidShowActivityIndicatorOnLoading; }
    int GetTizenShowActivityIndicatorOnLoading() const { return m_TizenShowActivityIndicatorOnLoading; }
    int GetIOSAppInBackgroundBehavior() const { return m_IOSAppInBackgroundBehavior; }
    // The build side (the data builder) chooses it; the player only reads it.
    void SetIOSAppInBackgroundBehavior(int behavior) { m_IOSAppInBackgroundBehavior = behavior; }
    int GetDisplayResolutionDialog() const { return m_DisplayResolutionDialog; }
    bool GetIOSAllowHTTPDownload() const { return m_IOSAllowHTTPDownload; }
    bool GetUseOSAutorotation() const { return m_UseOSAutorotation; }
    bool GetUse32BitDisplayBuffer() const { return m_Use32BitDisplayBuffer; }
    bool GetPreserveFramebufferAlpha() const { return m_PreserveFramebufferAlpha; }
    bool GetDisableDepthAndStencilBuffers() const { return m_DisableDepthAndStencilBuffers; }
    int GetAndroidBlitType() const { return m_AndroidBlitType; }
    bool GetDefaultIsFullScreen() const { return m_DefaultIsFullScreen; }
    bool GetDefaultIsNativeResolution() const { return m_DefaultIsNativeResolution; }
    bool GetMacRetinaSupport() const { return m_MacRetinaSupport; }
    bool GetRunInBackground() const { return m_RunInBackground; }
    bool GetCaptureSingleScreen() const { return m_CaptureSingleScreen; }
    bool GetMuteOtherAudioSources() const { return m_MuteOtherAudioSources; }
    bool GetPrepareIOSForRecording() const { return m_PrepareIOSForRecording; }
    bool GetForceIOSSpeakersWhenRecording() const { return m_ForceIOSSpeakersWhenRecording; }
    int GetDeferSystemGesturesMode() const { return m_DeferSystemGesturesMode; }
    bool GetHideHomeButton() const { return m_HideHomeButton; }
    bool GetSubmitAnalytics() const { return m_SubmitAnalytics; }
    bool GetUsePlayerLog() const { return m_UsePlayerLog; }
    const core::string& GetMacAppStoreCategory() const { return m_MacAppStoreCategory; }
    bool GetGPUSkinning() const { return m_GPUSkinning; }
    bool GetGraphicsJobs() const { return m_GraphicsJobs; }
    bool GetVisibleInBackground() const { return m_VisibleInBackground; }
    int GetGraphicsJobMode() const { return m_GraphicsJobMode; }
    bool GetMetalFramebufferOnly() const { return m_MetalFramebufferOnly; }
    uint32_t GetXboxOnePresentImmediateThreshold() const { return m_XboxOnePresentImmediateThreshold; }
    const AspectRatios& GetSupportedAspectRatios() const { return m_SupportedAspectRatios; }
    const core::string& GetBundleVersion() const { return m_BundleVersion; }
    // A list of object references, not loaded objects. Returning it does not load or resolve
    // anything.
    const dynamic_array<PPtr<Object>>& GetPreloadedAssets() const { return m_PreloadedAssets; }
    const VRSettings& GetVRSettings() const { return m_VRSettings; }
    bool GetProtectGraphicsMemory() const { return m_ProtectGraphicsMemory; }
    bool GetUseHDRDisplay() const { return m_UseHDRDisplay; }
    const dynamic_array<int32_t>& GetColorGamuts() const { return m_ColorGamuts; }
    int GetTargetPixelDensity() const { return m_TargetPixelDensity; }
    int GetResolutionScalingMode() const { return m_ResolutionScalingMode; }
    // The build side chooses them; the player only reads them.
    void SetResolutionScaling(int mode, int targetPixelDensity)
    {
        // Mode and density are set together so that a caller cannot change one and leave the other
        // from an earlier choice. Both are stored unchecked.
        m_ResolutionScalingMode = mode;
        m_TargetPixelDensity = targetPixelDensity;
    }
    int GetAndroidSupportedAspectRatio() const { return m_AndroidSupportedAspectRatio; }
    float GetAndroidMaxAspectRatio() const { return m_AndroidMaxAspectRatio; }
    const core::string& GetCloudProjectId() const { return m_CloudProjectId; }
    const core::string& GetProjectName() const { return m_ProjectName; }
    const core::string& GetOrganizationId() const { return m_OrganizationId; }
    bool GetCloudEnabled() const { return m_CloudEnabled; }
    // The four flags can be read one by one here or by number through GetAutoRotationAllowed,
    // which suits code that already has an orientation index.
    bool GetAllowedAutorotateToPortrait() const { return m_AllowedAutorotateToPortrait; }
    bool GetAllowedAutorotateToPortraitUpsideDown() const { return m_AllowedAutorotateToPortraitUpsideDown; }
    bool GetAllowedAutorotateToLandscapeRight() const { return m_AllowedAutorotateToLandscapeRight; }
    bool GetAllowedAutorotateToLandscapeLeft() const { return m_AllowedAutorotateToLandscapeLeft; }
    bool GetBakeCollisionMeshes() const { return m_BakeCollisionMeshes; }
    bool GetForceSingleInstance() const { return m_ForceSingleInstance; }
    bool GetResizableWindow() const { return m_ResizableWindow; }
    bool GetXboxPIXTextureCapture() const { return m_XboxPIXTextureCapture; }
    bool GetXboxEnableAvatar() const { return m_XboxEnableAvatar; }
    bool GetXboxEnableKinect() const { return m_XboxEnableKinect; }
    bool GetXboxEnableKinectAutoTracking() const { return m_XboxEnableKinectAutoTracking; }
    bool GetXboxEnableFitness() const { return m_XboxEnableFitness; }
    bool GetAllowFullscreenSwitch() const { return m_AllowFullscreenSwitch; }
    int GetMacFullscreenMode() const { return m_MacFullscreenMode; }
    int GetD3D11FullscreenMode() const { return m_D3D11FullscreenMode; }
    uint32_t GetXboxSpeechDB() const { return m_XboxSpeechDB; }
    bool GetXboxEnableHeadOrientation() const { return m_XboxEnableHeadOrientation; }
    bool GetXboxEnableGuest() const { return m_XboxEnableGuest; }
    bool GetXboxEnablePIXSampling() const { return m_XboxEnablePIXSampling; }
    bool GetN3DSDisableStereoscopicView() const { return m_N3DSDisableStereoscopicView; }
    bool GetN3DSEnableSharedListOpt() const { return m_N3DSEnableSharedListOpt; }
    bool GetN3DSEnableVSync() const { return m_N3DSEnableVSync; }
    int GetXboxOneResolution() const { return m_XboxOneResolution; }
    int GetXboxOneSResolution() const { return m_XboxOneSResolution; }
    int GetXboxOneXResolution() const { return m_XboxOneXResolution; }
    int GetXboxOneMonoLoggingLevel() const { return m_XboxOneMonoLoggingLevel; }
    int GetXboxOneLoggingLevel() const { return m_XboxOneLoggingLevel; }
    bool GetXboxOneDisableEsram() const { return m_XboxOneDisableEsram; }
    int GetVideoMemoryForVertexBuffers() const { return m_VideoMemoryForVertexBuffers; }
    int GetPSP2PowerMode() const { return m_PSP2PowerMode; }
    bool GetPSP2AcquireBGM() const { return m_PSP2AcquireBGM; }
    int GetWiiUTVResolution() const { return m_WiiUTVResolution; }
    int GetWiiUGamePadMSAA() const { return m_WiiUGamePadMSAA; }
    bool GetWiiUSupportsNunchuk() const { return m_WiiUSupportsNunchuk; }
    bool GetWiiUSupportsClassicController() const { return m_WiiUSupportsClassicController; }
    bool GetWiiUSupportsBalanceBoard() const { return m_WiiUSupportsBalanceBoard; }
    bool GetWiiUSupportsMotionPlus() const { return m_WiiUSupportsMotionPlus; }
    bool GetWiiUSupportsProController() const { return m_WiiUSupportsProController; }
    bool GetWiiUAllowScreenCapture() const { return m_WiiUAllowScreenCapture; }
    int GetWiiUControllerCount() const { return m_WiiUControllerCount; }
    int GetMetroInputSource() const { return m_MetroInputSource; }
    bool GetWSATransparentSwapchain() const { return m_WSATransparentSwapchain; }
    bool GetHolographicPauseOnTrackingLoss() const { return m_HolographicPauseOnTrackingLoss; }
    bool GetXboxOneDisableKinectGpuReservation() const { return m_XboxOneDisableKinectGpuReservation; }
    bool GetXboxOneEnable7thCore() const { return m_XboxOneEnable7thCore; }
    bool GetEnableNativePlatformBackendsForNewInputSystem() const
    {
        return m_EnableNativePlatformBackendsForNewInputSystem;
    }
    bool GetDisableOldInputManagerSupport() const { return m_DisableOldInputManagerSupport; }

private:
    // Lets the splash part reach private members of its owner through GetOwner. The access goes
    // one way: PlayerSettings itself has to use the splash part's public functions.
    friend class PlayerSettingsSplashScreen;
    void ApplyCursorDefaults();

    // The members are declared in the order in which Transfer stores them, which makes the two
    // lists easy to compare. Keep it so when adding a field, and give the field a starting value
    // too, since none of the plain numbers and flags has an initialiser here.
    OrreryGUID m_ProductGUID;
    bool m_AndroidProfiler;
    bool m_AndroidFilterTouchesWhenObscured;
    int32_t m_DefaultScreenOrientation;
    int32_t m_TargetDevice;
    bool m_UseOnDemandResources;
    int32_t m_AccelerometerFrequency;
    core::string m_CompanyName;
    core::string m_ProductName;
    PlayerSettingsTextureRef m_DefaultCursor;
    Vector2f m_CursorHotspot;
    // Held by value, so it lives exactly as long as the settings and its reference back to them
    // stays valid.
    PlayerSettingsSplashScreen m_SplashScreen;
    int32_t m_DefaultScreenWidth;
    int32_t m_DefaultScreenHeight;
    int32_t m_DefaultScreenWidthWeb;
    int32_t m_DefaultScreenHeightWeb;
    int32_t m_StereoRenderingPath;
    int32_t m_ActiveColorSpace;
    bool m_MTRendering;
    // Filled from a record but not written to one by Transfer, so a value changed in memory is
    // lost when the settings are written and read again.
    bool m_MobileMTRenderingBaked;
    // A growable list and not an array of kStackTraceTypeCount, because reading a record sets its
    // length from the stored count.
    dynamic_array<int32_t> m_StackTraceTypes;
    int32_t m_IOSShowActivityIndicatorOnLoading;
    int32_t m_AndroidShowActivityIndicatorOnLoading;
    int32_t m_TizenShowActivityIndicatorOnLoading;
    int32_t m_IOSAppInBackgroundBehavior;
    int32_t m_DisplayResolutionDialog;
    bool m_IOSAllowHTTPDownload;
    // Declared in the order of the orientation numbers: 0 portrait, 1 upside down, 2 landscape
    // right, 3 landscape left. The record stores them in this order as well.
    bool m_AllowedAutorotateToPortrait;
    bool m_AllowedAutorotateToPortraitUpsideDown;
    bool m_AllowedAutorotateToLandscapeRight;
    bool m_AllowedAutorotateToLandscapeLeft;
    bool m_UseOSAutorotation;
    bool m_Use32BitDisplayBuffer;
    bool m_PreserveFramebufferAlpha;
    bool m_DisableDepthAndStencilBuffers;
    int32_t m_AndroidBlitType;
    bool m_DefaultIsFullScreen;
    bool m_DefaultIsNativeResolution;
    bool m_MacRetinaSupport;
    bool m_RunInBackground;
    bool m_CaptureSingleScreen;
    bool m_MuteOtherAudioSources;
    bool m_PrepareIOSForRecording;
    bool m_ForceIOSSpeakersWhenRecording;
    int32_t m_DeferSystemGesturesMode;
    bool m_HideHomeButton;
    bool m_SubmitAnalytics;
    bool m_UsePlayerLog;
    bool m_BakeCollisionMeshes;
    bool m_ForceSingleInstance;
    bool m_ResizableWindow;
    core::string m_MacAppStoreCategory;
    bool m_GPUSkinning;
    bool m_GraphicsJobs;
    bool m_XboxPIXTextureCapture;
    bool m_XboxEnableAvatar;
    bool m_XboxEnableKinect;
    bool m_XboxEnableKinectAutoTracking;
    bool m_XboxEnableFitness;
    bool m_VisibleInBackground;
    bool m_AllowFullscreenSwitch;
    int32_t m_GraphicsJobMode;
    int32_t m_MacFullscreenMode;
    int32_t m_D3D11FullscreenMode;
    uint32_t m_XboxSpeechDB;
    bool m_XboxEnableHeadOrientation;
    bool m_XboxEnableGuest;
    bool m_XboxEnablePIXSampling;
    bool m_MetalFramebufferOnly;
    bool m_N3DSDisableStereoscopicView;
    bool m_N3DSEnableSharedListOpt;
    bool m_N3DSEnableVSync;
    int32_t m_XboxOneResolution;
    int32_t m_XboxOneSResolution;
    int32_t m_XboxOneXResolution;
    int32_t m_XboxOneMonoLoggingLevel;
    int32_t m_XboxOneLoggingLevel;
    bool m_XboxOneDisableEsram;
    uint32_t m_XboxOnePresentImmediateThreshold;
    int32_t m_VideoMemoryForVertexBuffers;
    int32_t m_PSP2PowerMode;
    bool m_PSP2AcquireBGM;
    int32_t m_WiiUTVResolution;
    int32_t m_WiiUGamePadMSAA;
    bool m_WiiUSupportsNunchuk;
    bool m_WiiUSupportsClassicController;
    bool m_WiiUSupportsBalanceBoard;
    bool m_WiiUSupportsMotionPlus;
    bool m_WiiUSupportsProController;
    bool m_WiiUAllowScreenCapture;
    int32_t m_WiiUControllerCount;
    AspectRatios m_SupportedAspectRatios;
    core::string m_BundleVersion;
    dynamic_array<PPtr<Object>> m_PreloadedAssets;
    int32_t m_MetroInputSource;
    bool m_WSATransparentSwapchain;
    bool m_HolographicPauseOnTrackingLoss;
    bool m_XboxOneDisableKinectGpuReservation;
    bool m_XboxOneEnable7thCore;
    VRSettings m_VRSettings;
    bool m_ProtectGraphicsMemory;
    bool m_UseHDRDisplay;
    // A list because a project can name several gamuts. Its order is kept in the record; nothing
    // here sorts it or removes duplicates.
    dynamic_array<int32_t> m_ColorGamuts;
    int32_t m_TargetPixelDensity;
    int32_t m_ResolutionScalingMode;
    int32_t m_AndroidSupportedAspectRatio;
    float m_AndroidMaxAspectRatio;
    core::string m_CloudProjectId;
    core::string m_ProjectName;
    core::string m_OrganizationId;
    bool m_CloudEnabled;
    bool m_EnableNativePlatformBackendsForNewInputSystem;
    bool m_DisableOldInputManagerSupport;
};

// The manager in context slot 0; call only once the settings managers are loaded.
PlayerSettings& GetPlayerSettings();
// The same, or null while the slot is empty.
PlayerSettings* GetPlayerSettingsPtr();
// The player settings' colour space, or -1 while there are none.
int GetActiveColorSpace();

// The frame rate scripts ask for; -1 means no request.
void SetTargetFrameRate(int frameRate);
// Gives back what was asked for, not a measured rate. Test for -1 before dividing by it to get a
// frame time.
int GetTargetFrameRate();

// What the shell is told of every frame-rate request (its display link follows
// it); null until the shell installs its callback.
typedef void FramerateChangeCallback(int frameRate);
// FramerateChangeCallback is a function type, so the parameter is written as a pointer to it. It
// has no user-data argument, which means a callback that needs state has to find it by itself; a
// lambda with captures will not convert.
void SetFramerateChangeCallback(FramerateChangeCallback* callback);

// What the cursor module does with the default cursor once a device exists; null
// until that module installs it. The texture is passed as an instance id.
typedef void InitializeCursorsCallback(int textureInstanceID, const Vector2f& hotspot);
// The hotspot arrives by reference, so a callback that needs it after returning should copy it.
// The integer id keeps this interface free of the texture class.
void SetInitializeCursorsCallback(InitializeCursorsCallback* callback);

template <class TransferFunction> void PlayerSettingsSplashScreen::Transfer(TransferFunction& transfer)
{
    // The colour has to be loaded before the version check below, which looks at the loaded value.
    transfer.Transfer(m_SplashScreenBackgroundColor, "m_SplashScreenBackgroundColor");
    // Old records that kept the former default background take the current one.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Short names for the loaded colour and the former default. The first is a reference, so
        // it must be compared before the assignment below overwrites the same member.
        const ColorRGBAf& c = m_SplashScreenBackgroundColor;
        const ColorRGBAf& old = kEbonyClayBackgroundColor;
        // All four components must match exactly. A version 12 record with 34/255, 44/255, 54/255,
        // 1 becomes 35/255, 31/255, 32/255, 1; the same colour in a version 13 record is kept as a
        // deliberate choice, and so is a version 12 colour with any other alpha. Testing at
        // compile time for SafeBinaryRead means the other transfer kinds need not offer this
        // version query.
        if (transfer.IsVersionSmallerOrEqual(12) && c.r == old.r && c.g == old.g && c.b == old.b && c.a == old.a)
            m_SplashScreenBackgroundColor = kDefaultSplashBackgroundColor;
    }
    transfer.Transfer(m_ShowOrrerySplashScreen, "m_ShowOrrerySplashScreen");
    transfer.Transfer(m_ShowOrrerySplashLogo, "m_ShowOrrerySplashLogo");
    // Pads after the two flags so that the opacity, a float, starts on a whole word: 2 bytes of
    // flags and 2 of padding.
    transfer.Align();
    transfer.Transfer(m_SplashScreenOverlayOpacity, "m_SplashScreenOverlayOpacity");
    transfer.Transfer(m_SplashScreenAnimation, "m_SplashScreenAnimation");
    transfer.Transfer(m_SplashScreenLogoStyle, "m_SplashScreenLogoStyle");
    transfer.Transfer(m_SplashScreenDrawMode, "m_SplashScreenDrawMode");
    transfer.Align();
    transfer.Transfer(m_SplashScreenBackgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom");
    transfer.Transfer(m_SplashScreenLogoAnimationZoom, "m_SplashScreenLogoAnimationZoom");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect");
    transfer.Transfer(m_SplashScreenBackgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    transfer.Transfer(m_SplashScreenBackgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    // The list is stored with its entries in full, each through SplashScreenLogo::Transfer. Its
    // size varies, so the position of what follows depends on the number of logos.
    transfer.Transfer(m_SplashScreenLogos, "m_SplashScreenLogos");
    transfer.Transfer(m_SplashScreenBackgroundLandscape, "m_SplashScreenBackgroundLandscape");
    transfer.Transfer(m_SplashScreenBackgroundPortrait, "m_SplashScreenBackgroundPortrait");
    transfer.Transfer(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen");
    transfer.Transfer(m_HolographicTrackingLossScreen, "m_HolographicTrackingLossScreen");
}

// The body sits in the header so that every transfer kind, including ones
// defined by tests and tools, instantiates the same rules.
template <class TransferFunction> void PlayerSettings::Transfer(TransferFunction& transfer)
{
    // The base class comes first, so its data precedes the player settings in the record. Moving
    // this call would change the layout.
    Super::Transfer(transfer);
    // The number that version checks in this record compare with, among them the one for 12 and
    // below in the splash part. A change that makes old data mean something else needs a higher
    // number here and a conversion for the older ones.
    transfer.SetVersion(15);

    transfer.Transfer(m_ProductGUID, "productGUID");
    // Two flags followed by an Align: the same pattern returns throughout this function. Adding a
    // flag to a run can use up padding or start a new word, so check the Align after the run as
    // well as the flag itself.
    transfer.Transfer(m_AndroidProfiler, "AndroidProfiler");
    transfer.Transfer(m_AndroidFilterTouchesWhenObscured, "AndroidFilterTouchesWhenObscured");
    transfer.Align();
    transfer.Transfer(m_DefaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(m_TargetDevice, "targetDevice");
    transfer.Transfer(m_UseOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(m_AccelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(m_CompanyName, "companyName");
    transfer.Transfer(m_ProductName, "productName");
    transfer.Transfer(m_DefaultCursor, "defaultCursor");
    transfer.Transfer(m_CursorHotspot, "cursorHotspot");

    // Called directly and not through transfer.Transfer with a name, which is what places the
    // splash fields in this record without a node around them. Wrapping the call would add a level
    // and change the layout for existing records.
    m_SplashScreen.Transfer(transfer);

    transfer.Transfer(m_DefaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(m_DefaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(m_DefaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(m_DefaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_StereoRenderingPath, "m_StereoRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    // Read-only: readers take the byte after m_MTRendering, while writers and the
    // generated tree leave it to the padding.
    if (transfer.IsReading())
        transfer.Transfer(m_MobileMTRenderingBaked, "mobileMTRenderingBaked");
    // Brings both paths to the same position. With four-byte alignment a reader has taken 2 flag
    // bytes and skips 2, while a writer has put out 1 and pads 3; either way the stack-trace list
    // starts 4 bytes after m_MTRendering. Without the Align the two would be one byte apart.
    transfer.Align();
    transfer.Transfer(m_StackTraceTypes, "m_StackTraceTypes");
    transfer.Transfer(m_IOSShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(m_AndroidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(m_TizenShowActivityIndicatorOnLoading, "tizenShowActivityIndicatorOnLoading");
    transfer.Transfer(m_IOSAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(m_DisplayResolutionDialog, "displayResolutionDialog");
    // Nine flags in a row, up to the depth and stencil switch: 9 bytes, padded to 12 by the Align
    // before the blit type.
    transfer.Transfer(m_IOSAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(m_AllowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(m_AllowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(m_AllowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(m_AllowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(m_UseOSAutorotation, "useOSAutorotation");
    transfer.Transfer(m_Use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(m_PreserveFramebufferAlpha, "preserveFramebufferAlpha");
    transfer.Transfer(m_DisableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Align();
    transfer.Transfer(m_AndroidBlitType, "androidBlitType");
    transfer.Align();
    transfer.Transfer(m_DefaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(m_DefaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(m_MacRetinaSupport, "macRetinaSupport");
    transfer.Transfer(m_RunInBackground, "runInBackground");
    transfer.Transfer(m_CaptureSingleScreen, "captureSingleScreen");
    transfer.Transfer(m_MuteOtherAudioSources, "muteOtherAudioSources");
    // The stored name has spaces and capitals, as has the next one, unlike the names around them.
    // These strings identify the fields in the record, so they must not be tidied to match the
    // others.
    transfer.Transfer(m_PrepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(m_ForceIOSSpeakersWhenRecording, "Force IOS Speakers When Recording");
    transfer.Align();
    transfer.Transfer(m_DeferSystemGesturesMode, "deferSystemGesturesMode");
    // Six flags after an integer take 6 bytes, and the Align after them adds 2 before the category
    // string.
    transfer.Transfer(m_HideHomeButton, "hideHomeButton");
    transfer.Transfer(m_SubmitAnalytics, "submitAnalytics");
    transfer.Transfer(m_UsePlayerLog, "usePlayerLog");
    transfer.Transfer(m_BakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(m_ForceSingleInstance, "forceSingleInstance");
    transfer.Transfer(m_ResizableWindow, "resizableWindow");
    transfer.Align();
    transfer.Transfer(m_MacAppStoreCategory, "macAppStoreCategory");
    transfer.Transfer(m_GPUSkinning, "gpuSkinning");
    transfer.Transfer(m_GraphicsJobs, "graphicsJobs");
    transfer.Transfer(m_XboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(m_XboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(m_XboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(m_XboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(m_XboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(m_VisibleInBackground, "visibleInBackground");
    transfer.Transfer(m_AllowFullscreenSwitch, "allowFullscreenSwitch");
    transfer.Align();
    transfer.Transfer(m_GraphicsJobMode, "graphicsJobMode");
    transfer.Transfer(m_MacFullscreenMode, "macFullscreenMode");
    transfer.Transfer(m_D3D11FullscreenMode, "d3d11FullscreenMode");
    transfer.Align();
    transfer.Transfer(m_XboxSpeechDB, "xboxSpeechDB");
    // This flag and the next two each have an Align of their own, so each takes a whole word and
    // does not share one. Merging the three into one run would shorten the record and shift all
    // that follows.
    transfer.Transfer(m_XboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Align();
    transfer.Transfer(m_XboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(m_XboxEnablePIXSampling, "xboxEnablePIXSampling");
    transfer.Align();
    // Four flags with no Align before the integers that follow. At one byte each they fill a
    // four-byte word exactly, so none is needed; a fifth flag here would leave the resolutions off
    // their boundary.
    transfer.Transfer(m_MetalFramebufferOnly, "metalFramebufferOnly");
    transfer.Transfer(m_N3DSDisableStereoscopicView, "n3dsDisableStereoscopicView");
    transfer.Transfer(m_N3DSEnableSharedListOpt, "n3dsEnableSharedListOpt");
    transfer.Transfer(m_N3DSEnableVSync, "n3dsEnableVSync");
    transfer.Transfer(m_XboxOneResolution, "xboxOneResolution");
    transfer.Transfer(m_XboxOneSResolution, "xboxOneSResolution");
    transfer.Transfer(m_XboxOneXResolution, "xboxOneXResolution");
    transfer.Transfer(m_XboxOneMonoLoggingLevel, "xboxOneMonoLoggingLevel");
    transfer.Transfer(m_XboxOneLoggingLevel, "xboxOneLoggingLevel");
    transfer.Transfer(m_XboxOneDisableEsram, "xboxOneDisableEsram");
    transfer.Align();
    transfer.Transfer(m_XboxOnePresentImmediateThreshold, "xboxOnePresentImmediateThreshold");
    transfer.Transfer(m_VideoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(m_PSP2PowerMode, "psp2PowerMode");
    transfer.Transfer(m_PSP2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    transfer.Transfer(m_WiiUTVResolution, "wiiUTVResolution");
    transfer.Transfer(m_WiiUGamePadMSAA, "wiiUGamePadMSAA");
    // Six Wii U flags in one run: 6 bytes and 2 of padding before the controller count.
    transfer.Transfer(m_WiiUSupportsNunchuk, "wiiUSupportsNunchuk");
    transfer.Transfer(m_WiiUSupportsClassicController, "wiiUSupportsClassicController");
    transfer.Transfer(m_WiiUSupportsBalanceBoard, "wiiUSupportsBalanceBoard");
    transfer.Transfer(m_WiiUSupportsMotionPlus, "wiiUSupportsMotionPlus");
    transfer.Transfer(m_WiiUSupportsProController, "wiiUSupportsProController");
    transfer.Transfer(m_WiiUAllowScreenCapture, "wiiUAllowScreenCapture");
    transfer.Align();
    transfer.Transfer(m_WiiUControllerCount, "wiiUControllerCount");
    // A named nested field, unlike the splash part: its flags sit under m_SupportedAspectRatios
    // and it ends with its own Align.
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(m_BundleVersion, "bundleVersion");
    // Stores references and not the assets themselves, so the size of this list grows with the
    // number of entries and not with what they point to.
    transfer.Transfer(m_PreloadedAssets, "preloadedAssets");
    transfer.Align();
    transfer.Transfer(m_MetroInputSource, "metroInputSource");
    transfer.Transfer(m_WSATransparentSwapchain, "wsaTransparentSwapchain");
    transfer.Align();
    transfer.Transfer(m_HolographicPauseOnTrackingLoss, "m_HolographicPauseOnTrackingLoss");
    transfer.Transfer(m_XboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Transfer(m_XboxOneEnable7thCore, "xboxOneEnable7thCore");
    transfer.Align();
    // Passes the whole VR group as one named field, which in turn runs the Transfer of each device
    // group. It is kept in the record for all platforms, so this player has to step over it
    // correctly to reach what follows.
    transfer.Transfer(m_VRSettings, "vrSettings");
    transfer.Align();
    transfer.Transfer(m_ProtectGraphicsMemory, "protectGraphicsMemory");
    transfer.Align();
    transfer.Transfer(m_UseHDRDisplay, "useHDRDisplay");
    transfer.Align();
    transfer.Transfer(m_ColorGamuts, "m_ColorGamuts");
    // The density comes before the scaling mode here, the reverse of the parameter order of
    // SetResolutionScaling. Both are integers, so swapping them by mistake would not be caught by
    // the compiler.
    transfer.Transfer(m_TargetPixelDensity, "targetPixelDensity");
    transfer.Transfer(m_ResolutionScalingMode, "resolutionScalingMode");
    transfer.Transfer(m_AndroidSupportedAspectRatio, "androidSupportedAspectRatio");
    transfer.Transfer(m_AndroidMaxAspectRatio, "androidMaxAspectRatio");
    transfer.Align();
    transfer.Transfer(m_CloudProjectId, "cloudProjectId");
    transfer.Transfer(m_ProjectName, "projectName");
    transfer.Transfer(m_OrganizationId, "organizationId");
    // The record ends with three flags and no Align. Nothing of this class follows them, so no
    // field depends on the padding; an integer added after them would need an Align first.
    transfer.Transfer(m_CloudEnabled, "cloudEnabled");
    transfer.Transfer(m_EnableNativePlatformBackendsForNewInputSystem, "enableNativePlatformBackendsForNewInputSystem");
    transfer.Transfer(m_DisableOldInputManagerSupport, "disableOldInputManagerSupport");
}
