/*
 * Holds the player's global settings: their defaults, the repair of loaded values and the
 * hand-over of some of them to other systems. The constructor fills the defaults through Reset,
 * CheckConsistency forces values into range, and AwakeFromLoad then applies the cursor and the
 * stack-trace modes. Free functions find the settings object through the manager context and
 * return null or -1 when there is none. The target frame rate and the two callbacks are file
 * statics, independent of that object, so they work before it exists and outlive it.
 */
#include "Runtime/Misc/PlayerSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"

// Entries are found by position, so their order has to stay in step with the aspect-ratio indexes.
// The declared size rejects surplus strings at compile time, but a missing one would silently
// leave a null pointer at the end.
const char* const kAspectRatioSerializeNames[kAspectRatioCount] = {"Others", "4:3", "5:4", "16:10", "16:9"};

namespace player_settings_detail
{
// -1 until the first SetTargetFrameRate; PlayerSettings::Reset does not touch it.
int s_TargetFrameRate = -1;
FramerateChangeCallback* s_FramerateChangeCallback = nullptr;
InitializeCursorsCallback* s_InitializeCursorsCallback = nullptr;

// The stack-trace mode of every log type, 1 (script traces only) for new entries.
void ResizeStackTraceTypes(dynamic_array<int32_t>& types)
{
    // Counted before the resize, because afterwards old and new entries can't be told apart. With
    // two entries present, indexes 0 and 1 keep their modes and the rest become 1; an overlong
    // array is cut and the loop does not run.
    const size_t kept = types.size() < size_t(PlayerSettings::kStackTraceTypeCount)
                            ? types.size()
                            : size_t(PlayerSettings::kStackTraceTypeCount);
    types.resize_initialized(PlayerSettings::kStackTraceTypeCount);
    for (size_t i = kept; i < types.size(); ++i)
        types[i] = 1;
}

// Needs low <= high. Both bounds are allowed results: with 30 and 1000, 0 gives 30 and 1000 stays
// 1000.
template <class T> T Clamp(T value, T low, T high)
{
    return value < low ? low : (value > high ? high : value);
}
} // namespace player_settings_detail

// The owner is still under construction when it passes itself in, so only the reference is stored
// here. Reset keeps to this object's own fields; reading the owner from it would reach members not
// yet initialised.
PlayerSettingsSplashScreen::PlayerSettingsSplashScreen(PlayerSettings& owner, MemLabelId label)
    : m_Owner(owner), m_SplashScreenLogos(label)
{
    Reset();
}

void PlayerSettingsSplashScreen::Reset()
{
    m_SplashScreenBackgroundColor = kDefaultSplashBackgroundColor;
    m_ShowOrrerySplashScreen = true;
    m_ShowOrrerySplashLogo = true;
    m_SplashScreenOverlayOpacity = 1.0f;
    m_SplashScreenAnimation = 1;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    // The full 0 to 1 rectangle in both orientations, so by default no part of the background is
    // cropped.
    m_SplashScreenBackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenBackgroundPortraitUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenLogos.clear();
    m_SplashScreenBackgroundLandscape = PlayerSettingsTextureRef();
    m_SplashScreenBackgroundPortrait = PlayerSettingsTextureRef();
    m_VirtualRealitySplashScreen = PlayerSettingsTextureRef();
    m_HolographicTrackingLossScreen = PlayerSettingsTextureRef();
}

PlayerSettings::PlayerSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_CompanyName(label), m_ProductName(label), m_SplashScreen(*this, label),
      m_StackTraceTypes(label), m_MacAppStoreCategory(label), m_BundleVersion(label), m_PreloadedAssets(label),
      m_ColorGamuts(label), m_CloudProjectId(label), m_ProjectName(label), m_OrganizationId(label)
{
    // Runs after the member initialisers, which gave each string and array its memory label. The
    // plain fields get their defaults only here, so a new field needs a line in Reset too.
    Reset();
}

PlayerSettings::~PlayerSettings() = default;

void PlayerSettings::InitializeClass()
{
    // Each call pairs an alternative serialized name with the one in use, such as bundleVersion
    // for m_BundleVersion, so records written under the other name still find their field. Names
    // must match the stored text exactly, spaces included; removing a pair makes such records fall
    // back to the default.
    RegisterAllowNameConversion("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterAllowNameConversion("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
    RegisterAllowNameConversion("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
    RegisterAllowNameConversion("PlayerSettings", "enableHWStatistics", "submitAnalytics");
    RegisterAllowNameConversion("PlayerSettings", "preloadShaders", "keepLoadedShadersAlive");
    RegisterAllowNameConversion("PlayerSettings", "Override IPod Music", "muteOtherAudioSources");
    RegisterAllowNameConversion("PlayerSettings", "singlePassStereoRendering", "m_StereoRenderingPath");
}

void PlayerSettings::PostInitializeClass()
{
    // Uses the pointer form because the settings manager may not exist at this point; the defaults
    // are then applied once it is loaded from disk.
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->ApplyCursorDefaults();
}

void PlayerSettings::Reset()
{
    Super::Reset();
    // productGUID and the identity strings keep what the constructor gave them.
    m_AndroidProfiler = false;
    m_AndroidFilterTouchesWhenObscured = false;
    m_DefaultScreenOrientation = 4;
    m_TargetDevice = 2;
    m_UseOnDemandResources = false;
    m_AccelerometerFrequency = 60;
    m_DefaultCursor = PlayerSettingsTextureRef();
    m_CursorHotspot = Vector2f(0.0f, 0.0f);
    m_SplashScreen.Reset();
    m_DefaultScreenWidth = 1024;
    m_DefaultScreenHeight = 768;
    m_DefaultScreenWidthWeb = 960;
    m_DefaultScreenHeightWeb = 600;
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    m_MobileMTRenderingBaked = false;
    // Only missing entries are set to 1. The constructor calls this with an empty array, so in a
    // new object every log type starts at 1.
    player_settings_detail::ResizeStackTraceTypes(m_StackTraceTypes);
    m_IOSShowActivityIndicatorOnLoading = -1;
    m_AndroidShowActivityIndicatorOnLoading = -1;
    m_TizenShowActivityIndicatorOnLoading = -1;
    m_IOSAppInBackgroundBehavior = 0;
    m_DisplayResolutionDialog = 1;
    m_IOSAllowHTTPDownload = true;
    m_AllowedAutorotateToPortrait = true;
    m_AllowedAutorotateToPortraitUpsideDown = true;
    m_AllowedAutorotateToLandscapeRight = true;
    m_AllowedAutorotateToLandscapeLeft = true;
    m_UseOSAutorotation = true;
    m_Use32BitDisplayBuffer = true;
    m_PreserveFramebufferAlpha = false;
    m_DisableDepthAndStencilBuffers = false;
    m_AndroidBlitType = 0;
    m_DefaultIsFullScreen = true;
    m_DefaultIsNativeResolution = true;
    m_MacRetinaSupport = true;
    m_RunInBackground = false;
    m_CaptureSingleScreen = false;
    m_MuteOtherAudioSources = false;
    m_PrepareIOSForRecording = false;
    m_ForceIOSSpeakersWhenRecording = false;
    m_DeferSystemGesturesMode = 0;
    m_HideHomeButton = false;
    m_SubmitAnalytics = true;
    m_UsePlayerLog = true;
    m_BakeCollisionMeshes = false;
    m_ForceSingleInstance = false;
    m_ResizableWindow = false;
    m_MacAppStoreCategory = "public.app-category.games";
    m_GPUSkinning = false;
    m_GraphicsJobs = false;
    m_XboxPIXTextureCapture = false;
    m_XboxEnableAvatar = false;
    m_XboxEnableKinect = false;
    m_XboxEnableKinectAutoTracking = false;
    m_XboxEnableFitness = false;
    m_VisibleInBackground = true;
    m_AllowFullscreenSwitch = true;
    m_GraphicsJobMode = 0;
    m_MacFullscreenMode = 2;
    m_D3D11FullscreenMode = 1;
    m_XboxSpeechDB = 0;
    m_XboxEnableHeadOrientation = false;
    m_XboxEnableGuest = false;
    m_XboxEnablePIXSampling = false;
    m_MetalFramebufferOnly = false;
    m_N3DSDisableStereoscopicView = false;
    m_N3DSEnableSharedListOpt = true;
    m_N3DSEnableVSync = false;
    m_XboxOneResolution = 0;
    m_XboxOneSResolution = 0;
    m_XboxOneXResolution = 3;
    m_XboxOneMonoLoggingLevel = 0;
    m_XboxOneLoggingLevel = 1;
    m_XboxOneDisableEsram = false;
    m_XboxOnePresentImmediateThreshold = 0;
    m_VideoMemoryForVertexBuffers = 0;
    m_PSP2PowerMode = 0;
    m_PSP2AcquireBGM = true;
    m_WiiUTVResolution = 0;
    m_WiiUGamePadMSAA = 1;
    m_WiiUSupportsNunchuk = false;
    m_WiiUSupportsClassicController = false;
    m_WiiUSupportsBalanceBoard = false;
    m_WiiUSupportsMotionPlus = false;
    m_WiiUSupportsProController = false;
    m_WiiUAllowScreenCapture = true;
    m_WiiUControllerCount = 0;
    m_SupportedAspectRatios = AspectRatios();
    m_BundleVersion = "1.0";
    m_PreloadedAssets.clear();
    m_MetroInputSource = 0;
    m_WSATransparentSwapchain = false;
    m_HolographicPauseOnTrackingLoss = true;
    m_XboxOneDisableKinectGpuReservation = false;
    m_XboxOneEnable7thCore = false;
    m_VRSettings = VRSettings();
    m_ProtectGraphicsMemory = false;
    m_UseHDRDisplay = false;
    // Cleared first so that a repeated Reset ends with exactly one entry, 0, instead of adding
    // another.
    m_ColorGamuts.clear();
    m_ColorGamuts.push_back(0);
    m_TargetPixelDensity = 0;
    m_ResolutionScalingMode = 0;
    m_AndroidSupportedAspectRatio = 1;
    m_AndroidMaxAspectRatio = 2.1f;
    m_CloudEnabled = false;
    m_EnableNativePlatformBackendsForNewInputSystem = false;
    m_DisableOldInputManagerSupport = false;
}

void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Limits the value to 0 or 1, so GetActiveColorSpace can use -1 for missing settings without a
    // clash.
    m_ActiveColorSpace = player_settings_detail::Clamp<int32_t>(m_ActiveColorSpace, 0, 1);
    // The default of 0 from Reset lies below this range, so it becomes 30 here.
    m_TargetPixelDensity = player_settings_detail::Clamp<int32_t>(m_TargetPixelDensity, 30, 1000);
    if (m_StackTraceTypes.size() != size_t(kStackTraceTypeCount))
        player_settings_detail::ResizeStackTraceTypes(m_StackTraceTypes);
    m_SplashScreen.CheckConsistency();
    // Only the upper bound is enforced: 250 becomes 100, while 100 and smaller values stay.
    if (m_XboxOnePresentImmediateThreshold > 100)
        m_XboxOnePresentImmediateThreshold = 100;
}

void PlayerSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The mode is a set of bits, so this is a mask test, not a comparison. Awakening for another
    // reason leaves the cursor alone but still applies the stack-trace modes below.
    if ((mode & kDidLoadFromDisk) != 0)
        ApplyCursorDefaults();

    // Guarded: a record read without the consistency pass may hold any count.
    if (m_StackTraceTypes.size() != size_t(kStackTraceTypeCount))
        player_settings_detail::ResizeStackTraceTypes(m_StackTraceTypes);
    // The array index is the log type itself, so the order of the entries decides which type gets
    // which mode.
    for (size_t logType = 0; logType < size_t(kStackTraceTypeCount) && logType < m_StackTraceTypes.size(); ++logType)
        SetStackTraceLogType(LogType(logType), StackTraceLogType(m_StackTraceTypes[logType]));
}

void PlayerSettings::ApplyCursorDefaults()
{
    // The cursor module installs the callback only while a graphics device exists.
    if (player_settings_detail::s_InitializeCursorsCallback != nullptr)
        player_settings_detail::s_InitializeCursorsCallback(m_DefaultCursor.GetInstanceID(), m_CursorHotspot);
}

// Answers for the values 0 to 3 only. The default screen orientation that Reset sets, 4, is not
// one of them: passing it logs an error and returns false.
bool PlayerSettings::GetAutoRotationAllowed(int orientation) const
{
    switch (orientation)
    {
    case 0:
        return m_AllowedAutorotateToPortrait;
    case 1:
        return m_AllowedAutorotateToPortraitUpsideDown;
    case 2:
        return m_AllowedAutorotateToLandscapeRight;
    case 3:
        return m_AllowedAutorotateToLandscapeLeft;
    default:
        ErrorString("orientation out of range");
        return false;
    }
}

// Precondition: the settings manager is loaded, as the pointer is dereferenced unchecked. Code
// that can run earlier must use GetPlayerSettingsPtr and test the result.
PlayerSettings& GetPlayerSettings()
{
    return *GetPlayerSettingsPtr();
}

PlayerSettings* GetPlayerSettingsPtr()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
    // The type check guards the static_cast: an object of another class in this slot is treated
    // like an empty one.
    if (manager == nullptr || !manager->Is<PlayerSettings>())
        return nullptr;
    return static_cast<PlayerSettings*>(manager);
}

// Returns -1 without settings, so callers must not use the result as an index or flag before
// checking it.
int GetActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetColorSpace() : -1;
}

void SetTargetFrameRate(int frameRate)
{
    // Stored before the callback runs, so a callback that reads GetTargetFrameRate gets the new
    // value.
    player_settings_detail::s_TargetFrameRate = frameRate;
    // Every request, also an unchanged one: the shell re-applies it.
    if (player_settings_detail::s_FramerateChangeCallback != nullptr)
        player_settings_detail::s_FramerateChangeCallback(frameRate);
}

int GetTargetFrameRate()
{
    return player_settings_detail::s_TargetFrameRate;
}

// There is one slot: a new callback replaces the previous one and null removes it. The current
// rate is not reported on installation, so a late installer has to read GetTargetFrameRate itself.
void SetFramerateChangeCallback(FramerateChangeCallback* callback)
{
    player_settings_detail::s_FramerateChangeCallback = callback;
}

// Installing does not replay the defaults. A callback set after they were applied hears of the
// cursor only at the next ApplyCursorDefaults, for example when settings are loaded from disk.
void SetInitializeCursorsCallback(InitializeCursorsCallback* callback)
{
    player_settings_detail::s_InitializeCursorsCallback = callback;
}

IMPLEMENT_REGISTER_CLASS(PlayerSettings)
IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)
