/*
 * Runs the splash sequence as a small state machine and draws it: a background, the configured
 * logos in turn, then a short fade of the background. Progress lives in the single s_State record,
 * which UpdateTimer advances by the clock given to SetSplashScreenSources. Both DrawSplashScreen
 * and IsSplashScreenFinished call UpdateTimer, so drawing or polling keeps the sequence moving.
 * DrawSplashOverlay ties these together and unloads the engine logo once the splash is over.
 */
#include "Runtime/Camera/SplashScreen.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ImmediateDrawing/GraphicsHelper.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SplashScreenServices.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>

namespace splash_detail
{
using namespace splash;
// Callbacks supplied from outside. Each one may be null, and is checked before use.
SplashScreenSources s_Sources;

// What is needed to draw the logo now on show. A null texture draws nothing, but its slot still
// takes its time.
struct Logo
{
    Texture* texture = nullptr;
    float aspect = 1.0f;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    Rectf uvs = Rectf(0, 0, 1, 1);
};

struct State
{
    SplashState state = kSplashNotStarted;
    // Start of the current logo or fade. Resuming from a pause moves it forward.
    double stateStart = 0.0;
    // Start of the whole sequence, which times the background zoom and the engine logo in combined
    // mode.
    double splashStart = 0.0;
    double stateDuration = 0.0;
    // Meaningful only while paused is set.
    double pauseTime = 0.0;
    bool paused = false;
    float backgroundZoom = 0.0f;
    float logoZoom = 0.0f;
    float totalDuration = 0.0f;
    // Zero means there is no engine logo, so comparisons with it test for zero first.
    int engineLogoID = 0;
    bool engineLogoLoaded = false;
    SplashSprite engineLogo;
    float engineLogoAspect = 1.0f;
    // The engine logo is drawn along with the configured logos instead of having a slot of its
    // own.
    bool combined = false;
    int logoIndex = 0;
    Logo current;
};
State s_State;

const ColorRGBAf kSplashWhite(1, 1, 1, 1);
const ColorRGBAf kSplashDark(0, 0, 0, 1);
// DrawSplashScreen multiplies the elapsed time by 2.0 to get a 0 to 1 range, so the two have to
// change together.
constexpr double kFadeOutDuration = 0.5;
// A logo configured for 1 second is shown for 2. This also leaves room for the 0.8 second fades at
// both ends of a slot.
constexpr double kMinimumLogoDuration = 2.0;

double Now()
{
    // Without a clock the time stays at 0, and a state with a positive duration does not run out.
    return s_Sources.now != nullptr ? s_Sources.now() : 0.0;
}

const PlayerSettingsSplashScreen* Settings()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? &settings->GetSplashScreen() : nullptr;
}

// Clears the output first, so an ID of 0 or a missing resolver leaves an empty sprite. A sprite
// without a texture counts as a failure, so callers can use the texture after a true result.
bool ResolveSprite(int instanceID, SplashSprite& out)
{
    out = SplashSprite();
    return instanceID != 0 && s_Sources.resolveSprite != nullptr && s_Sources.resolveSprite(instanceID, out) &&
           out.texture != nullptr;
}

// Width over height: a 512 x 128 sprite gives 4. An empty sprite, such as a missing engine logo,
// gives 1 and so avoids a division by zero.
float SpriteAspect(const SplashSprite& sprite)
{
    return sprite.textureRect.height > 0.0f ? sprite.textureRect.width / sprite.textureRect.height : 1.0f;
}

// Turns the sprite's pixel rectangle into texture coordinates: x = 256 and width = 512 in a
// texture 1024 wide give 0.25 and 0.5. The sprite must have a texture; a data size of 0 is treated
// as 1.
Rectf SetUvRect(const SplashSprite& sprite)
{
    const float w = float(std::max(sprite.texture->GetDataWidth(), 1));
    const float h = float(std::max(sprite.texture->GetDataHeight(), 1));
    const Rectf& r = sprite.textureRect;
    return Rectf(r.x / w, r.y / h, r.width / w, r.height / h);
}

// Gives the engine logo the current slot. A null entry means it was not configured as one of the
// logos, and the slot then lasts the minimum time. The logo style picks the tint: 0, or no
// settings, gives dark, and other values white.
void CreateSequentialOrreryLogoPresets(const SplashScreenLogo* entry)
{
    State& s = s_State;
    s.stateDuration = std::max(entry != nullptr ? double(entry->duration) : 0.0, kMinimumLogoDuration);
    s.current = Logo();
    const PlayerSettingsSplashScreen* settings = Settings();
    s.current.color = settings != nullptr && settings->GetSplashScreenLogoStyle() != 0 ? kSplashWhite : kSplashDark;
    // A missing engine logo draws nothing in its slot.
    if (s.engineLogo.texture != nullptr)
    {
        s.current.texture = s.engineLogo.texture;
        s.current.aspect = s.engineLogoAspect;
        s.current.uvs = SetUvRect(s.engineLogo);
    }
}

// Loads the logo at the index into the current slot. It returns false once the index is past the
// list, which is how UpdateTimer learns that the logos are over; the duration is then left for the
// caller to set.
bool CreateLogoPresets(int index)
{
    State& s = s_State;
    s.current = Logo();
    const PlayerSettingsSplashScreen* settings = Settings();
    if (settings == nullptr || index < 0 || size_t(index) >= settings->GetSplashScreenLogos().size())
        return false;
    const SplashScreenLogo& entry = settings->GetSplashScreenLogos()[size_t(index)];
    const int id = entry.logo.GetInstanceID();
    // This entry is the engine logo itself, so the sprite already loaded is used and tinted by
    // style. The test for 0 keeps an empty entry from matching when no engine logo was loaded.
    if (id != 0 && id == s.engineLogoID)
    {
        CreateSequentialOrreryLogoPresets(&entry);
        return true;
    }
    SplashSprite sprite;
    // A sprite that cannot be resolved leaves the slot empty, but the function still returns true,
    // so the sequence goes on to the next logo.
    if (ResolveSprite(id, sprite))
    {
        s.current.texture = sprite.texture;
        s.current.aspect = SpriteAspect(sprite);
        s.current.color = kSplashWhite;
        s.current.uvs = SetUvRect(sprite);
    }
    s.stateDuration = std::max(double(entry.duration), kMinimumLogoDuration);
    return true;
}

Material* GUIMaterial()
{
    return GetGUITextureMaterial();
}

void DrawQuad(const Rectf& r, Texture* texture, const ColorRGBAf& color, const Rectf& uv)
{
    Material* material = GUIMaterial();
    if (material == nullptr || texture == nullptr)
        return;
    Tintwork::FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    material->SetTexture(mainTex, texture);
    // Resets the material's tiling, because the vertices already carry the final texture
    // coordinates.
    material->SetTextureScaleAndOffset(mainTex, Vector2f(1, 1), Vector2f(0, 0));
    const uint32_t channels = material->SetPassFast(0, *Tintwork::g_SharedPassContext);
    if (channels == 0xFFFFFFFFu)
        return;
    GfxDevice& device = GetGfxDevice();
    device.ImmediateBegin(kPrimitiveQuads, channels);
    // The GUI texture shader takes the vertex colour as it is (it does not double it).
    device.ImmediateColor(color.r, color.g, color.b, color.a);
    // Each row holds x, y, u, v. The corners go round the rectangle, as a quad needs them to.
    const float corners[4][4] = {{r.x, r.y, uv.x, uv.y},
                                 {r.x, r.y + r.height, uv.x, uv.y + uv.height},
                                 {r.x + r.width, r.y + r.height, uv.x + uv.width, uv.y + uv.height},
                                 {r.x + r.width, r.y, uv.x + uv.width, uv.y}};
    for (const auto& c : corners)
    {
        // The texture coordinate is set first because the vertex call emits a vertex with the
        // attributes current at that moment.
        device.ImmediateTexCoordAll(c[2], c[3], 0.0f);
        device.ImmediateVertex(c[0], c[1], 0.0f);
    }
    device.ImmediateEnd();
}

void DrawAnimatedLogo(const Rectf& rect, Texture* texture, const Rectf& uvs, ColorRGBAf color, float aspect,
                      float scale, bool zooming, double now, double start, double end, bool alignTop)
{
    if (texture == nullptr)
        return;
    // The time-based alpha replaces the alpha of the given colour. Outside the slot it is 0 and
    // nothing is drawn.
    color.a = CalculateLogoAlpha(now, start, end);
    if (color.a <= 0.0f)
        return;
    DrawQuad(CalculateAnimatedLogoRect(rect, aspect, scale, zooming, now, start, end, alignTop), texture, color, uvs);
}

Texture* BackgroundImage(const Rectf& screen)
{
    const PlayerSettingsSplashScreen* settings = Settings();
    if (settings == nullptr)
        return nullptr;
    // The landscape image is the one required: without it there is no background image, even if a
    // portrait one is set. The portrait image only takes its place on screens taller than wide.
    Texture* landscape = PPtr<Texture>(settings->GetSplashScreenBackgroundLandscape().GetInstanceID());
    if (landscape == nullptr)
        return nullptr;
    Texture* portrait = PPtr<Texture>(settings->GetSplashScreenBackgroundPortrait().GetInstanceID());
    return portrait != nullptr && screen.height > screen.width ? portrait : landscape;
}
} // namespace splash_detail

namespace splash
{
void SetSplashScreenSources(const SplashScreenSources& sources)
{
    splash_detail::s_Sources = sources;
}

// Puts every field back to its start value, including the engine logo flag, so the next start
// loads the logo again. The callbacks in s_Sources stay.
void ResetSplashScreen()
{
    splash_detail::s_State = splash_detail::State();
}

void BeginSplashScreen()
{
    using namespace splash_detail;
    State& s = s_State;
    const double now = Now();
    s.state = kSplashShowingLogos;
    s.stateStart = s.splashStart = now;
    s.paused = false;
    const PlayerSettingsSplashScreen* settings = Settings();
    const int animation = settings != nullptr ? settings->GetSplashScreenAnimation() : 0;
    // Mode 2 takes the zooms from the settings, mode 1 uses fixed ones, and other values mean no
    // zoom. Mode 2 implies that settings is not null, since null settings give mode 0.
    s.backgroundZoom = animation == 2   ? settings->GetSplashScreenBackgroundAnimationZoom()
                       : animation == 1 ? 0.2f
                                        : 0.0f;
    s.logoZoom = animation == 2 ? settings->GetSplashScreenLogoAnimationZoom() : animation == 1 ? 0.6f : 0.0f;
    // A missing engine logo leaves the sequence without it: the material and the logos still come.
    if (!s.engineLogoLoaded && s_Sources.loadEngineLogo != nullptr)
    {
        // Has to happen before the logos are scanned and the first slot is set up, since both
        // compare entries with this ID. The flag is set whatever the result, so a failed load is
        // not repeated on each start.
        s.engineLogoID = s_Sources.loadEngineLogo();
        s.engineLogoLoaded = true;
        ResolveSprite(s.engineLogoID, s.engineLogo);
        s.engineLogoAspect = SpriteAspect(s.engineLogo);
    }
    InitializeGUIShaders();
    float total = 0.0f;
    bool hasEngineLogo = false;
    if (settings != nullptr)
        for (const SplashScreenLogo& entry : settings->GetSplashScreenLogos())
        {
            // Uses the same minimum as the slots, so the total matches the time they take:
            // durations of 1, 3 and 5 count as 2 + 3 + 5 = 10. An empty list gives 2.
            total += std::max(entry.duration, float(kMinimumLogoDuration));
            hasEngineLogo |= s.engineLogoID != 0 && entry.logo.GetInstanceID() == s.engineLogoID;
        }
    s.totalDuration = std::max(total, float(kMinimumLogoDuration));
    const bool showEngineLogo = settings != nullptr && settings->GetShowOrrerySplashLogo();
    // The engine logo is wanted but not in the list, so it is shown together with the configured
    // logos.
    s.combined = !hasEngineLogo && showEngineLogo;
    s.logoIndex = 0;
    if (!CreateLogoPresets(0))
    {
        // With no configured logo, a duration of 0 lets the next timer check go straight to the
        // fade. If the engine logo is wanted, it gets a slot of its own instead.
        s.stateDuration = 0.0;
        if (showEngineLogo)
        {
            s.combined = false;
            CreateSequentialOrreryLogoPresets(nullptr);
        }
    }
}

// Moves on by at most one step per call, so a long stall does not skip several logos. It starts
// the sequence itself if nobody has, and does nothing while paused or finished.
void UpdateTimer()
{
    using namespace splash_detail;
    State& s = s_State;
    if (s.paused || s.state == kSplashFinished)
        return;
    if (s.state == kSplashNotStarted)
        BeginSplashScreen();
    const double now = Now();
    if (now - s.stateStart < s.stateDuration)
        return;
    if (s.state == kSplashShowingLogos)
    {
        // Going past the last logo starts the fade. The failed call has also cleared the current
        // logo.
        s.logoIndex++;
        if (!CreateLogoPresets(s.logoIndex))
        {
            s.state = kSplashFadingOut;
            s.stateDuration = kFadeOutDuration;
        }
    }
    else if (s.state == kSplashFadingOut)
        s.state = kSplashFinished;
    // Counts from now rather than from the planned end, so a late frame does not shorten the next
    // step.
    s.stateStart = now;
}

// Cuts the sequence short from whatever state it is in. The current logo vanishes at once, because
// only the background is drawn during the fade.
void BeginSplashScreenFade()
{
    using namespace splash_detail;
    s_State.state = kSplashFadingOut;
    s_State.stateDuration = kFadeOutDuration;
    s_State.stateStart = Now();
}

bool IsSplashScreenFadeComplete()
{
    // Holds from the moment the fade starts, and relies on the order of the SplashState values.
    return splash_detail::s_State.state >= kSplashFadingOut;
}

bool IsSplashScreenFinished()
{
    // Before the start, the answer depends only on whether a splash is wanted, and asking does not
    // start one.
    if (splash_detail::s_State.state == kSplashNotStarted)
        return !GetShouldShowSplashScreen();
    UpdateTimer();
    return splash_detail::s_State.state == kSplashFinished;
}

bool GetShouldShowSplashScreen()
{
    const PlayerSettingsSplashScreen* settings = splash_detail::Settings();
    return settings != nullptr && settings->GetShowOrrerySplashScreen();
}

void SetSplashScreenStatePaused(bool paused)
{
    using namespace splash_detail;
    State& s = s_State;
    // A repeated pause must not overwrite pauseTime, or the time already spent paused would be
    // lost.
    if (paused == s.paused)
        return;
    const double now = Now();
    if (paused)
        s.pauseTime = now;
    else
        s.stateStart += now - s.pauseTime;
    s.paused = paused;
}

SplashState GetSplashState()
{
    return splash_detail::s_State.state;
}
Texture* GetSplashCurrentLogo()
{
    return splash_detail::s_State.current.texture;
}
ColorRGBAf GetSplashCurrentLogoColor()
{
    return splash_detail::s_State.current.color;
}
double GetSplashStateDuration()
{
    return splash_detail::s_State.stateDuration;
}
float GetSplashTotalDuration()
{
    return splash_detail::s_State.totalDuration;
}
bool GetSplashShowsLogoCombined()
{
    return splash_detail::s_State.combined;
}

ColorRGBAf GetSplashScreenBackgroundColor()
{
    using namespace splash_detail;
    const PlayerSettingsSplashScreen* settings = Settings();
    if (settings == nullptr)
        return kSplashDark;
    ScreenManager* screen = GetScreenManagerPtr();
    const Rectf rect = screen != nullptr ? Rectf(0, 0, float(screen->GetWidth()), float(screen->GetHeight())) : Rectf();
    // White leaves the colours of the background image untinted.
    if (BackgroundImage(rect) != nullptr)
        return kSplashWhite;
    ColorRGBAf c = settings->GetSplashScreenBackgroundColor();
    const float opacity = settings->GetSplashScreenOverlayOpacity();
    if (opacity <= 0.0f)
        return c;
    if (settings->GetSplashScreenLogoStyle() == 1)
    {
        // A white logo needs a dark background, so the colour is blended toward black until its
        // brightest channel is 0.5. For a brightest channel of 0.8 at full opacity, k = 1 - 0.5 /
        // 0.8 = 0.375, and 0.8 x 0.625 = 0.5. A lower opacity darkens less.
        const float m = std::max(c.r, std::max(c.g, c.b));
        if (m > 0.5f)
        {
            const float k = (1.0f - 0.5f / m) * opacity;
            return ColorRGBAf(c.r * (1 - k), c.g * (1 - k), c.b * (1 - k), k + c.a * (1 - k));
        }
        return c;
    }
    // The mirror case for the dark logo: blends toward white until the darkest channel is 0.5. For
    // 0.2 at full opacity, k = 1 - 0.5 / 0.8 = 0.375, and 0.375 + 0.2 x 0.625 = 0.5. The division
    // is only reached with m below 0.5, so it cannot be by zero.
    const float m = std::min(c.r, std::min(c.g, c.b));
    if (m < 0.5f)
    {
        const float k = (1.0f - 0.5f / (1.0f - m)) * opacity;
        return ColorRGBAf(k + c.r * (1 - k), k + c.g * (1 - k), k + c.b * (1 - k), k + c.a * (1 - k));
    }
    return c;
}

Rectf GetSplashScreenBackgroundUvs(const Rectf& screen)
{
    const PlayerSettingsSplashScreen* settings = splash_detail::Settings();
    if (settings == nullptr)
        return Rectf(0, 0, 1, 1);
    const bool portrait =
        settings->GetSplashScreenBackgroundPortrait().GetInstanceID() != 0 && screen.height > screen.width;
    const float aspect = portrait ? settings->GetSplashScreenBackgroundPortraitAspect()
                                  : settings->GetSplashScreenBackgroundLandscapeAspect();
    const float w = screen.width, h = screen.height;
    float fx = 1.0f, fy = 1.0f;
    // Crops the image so it fills the screen without distortion. A 1920 x 1080 screen with a 4:3
    // image gives fy = 1440 / 1920 = 0.75: full width, three quarters of the height. The crop is
    // centred, so a full texture starts at y = 0.125.
    if (w > aspect * h)
        fy = w > 0.0f ? aspect * h / w : 1.0f;
    else
        fx = aspect * h > 0.0f ? w / (aspect * h) : 1.0f;
    const Rectf base =
        portrait ? settings->GetSplashScreenBackgroundPortraitUvs() : settings->GetSplashScreenBackgroundLandscapeUvs();
    return Rectf(base.x + (base.width - fx * base.width) / 2, base.y + (base.height - fy * base.height) / 2,
                 fx * base.width, fy * base.height);
}

// Fades in over the first 0.8 seconds and out over the last 0.8. In a slot from 0 to 2, the alpha
// is 0.5 at 0.4, 1 at 1.0 and 0.25 at 1.8; outside the slot it is 0.
float CalculateLogoAlpha(double now, double start, double end)
{
    const double t = std::min(now - start, end - now) / 0.8;
    return float(std::min(std::max(t, 0.0), 1.0));
}

Rectf CalculateAnimatedLogoRect(const Rectf& rect, float aspect, float scale, bool zooming, double now, double start,
                                double end, bool alignTop)
{
    (void)start;
    float factor = scale;
    // The logo grows toward its full scale as the end approaches. With a zoom of 0.6 and 2 seconds
    // left the factor is 1 / 1.06, about 0.94 of the scale; at the end it is the scale itself.
    if (zooming)
        factor *= float(1.0 / ((end - now) * splash_detail::s_State.logoZoom * 0.05 + 1.0));
    const float bw = factor * rect.width, bh = factor * rect.height;
    const float bx = rect.x + (rect.width - bw) / 2;
    // With alignTop the edge at y + height stays in place while the box grows; otherwise the box
    // grows from its centre.
    const float by = alignTop ? rect.y + rect.height - bh : rect.y + (rect.height - bh) / 2;
    float w = bw, h = bh;
    // Fits the logo into the box by its aspect and centres it there: a 400 x 200 box with aspect 1
    // gives 200 x 200, and with aspect 4 it gives 400 x 100.
    if (bh * aspect < bw)
        w = bh * aspect;
    else
        h = aspect > 0.0f ? bw / aspect : bh;
    return Rectf(bx + (bw - w) / 2, by + (bh - h) / 2, w, h);
}

void DrawSplashScreen(bool clear)
{
    using namespace splash_detail;
    // Comes first so that everything below draws the state for the current time.
    UpdateTimer();
    GfxDevice& device = GetGfxDevice();
    if (!device.IsValidState())
    {
        device.HandleInvalidState();
        return;
    }
    // Opens a frame only when none is open, and closes only the one it opened, so this can also be
    // called from inside another frame.
    const bool begun = !device.IsInsideFrame();
    if (begun)
        device.BeginFrame();
    const PlayerSettingsSplashScreen* settings = Settings();
    if (clear && settings != nullptr)
        GraphicsHelper::Clear(kGfxClearAll, settings->GetSplashScreenBackgroundColor(), 1.0f, 0,
                              *Tintwork::g_SharedPassContext);
    {
        DeviceMVPMatricesState saved(device);
        SetupPixelCorrectCoordinates(0);
        const State& s = s_State;
        ScreenManager* screenManager = GetScreenManagerPtr();
        if (s.state != kSplashFinished && screenManager != nullptr)
        {
            const double now = Now();
            ColorRGBAf background = GetSplashScreenBackgroundColor();
            if (s.state == kSplashFadingOut && !s.paused)
            {
                // A smooth curve from the background's full alpha down to 0: after 0.25 seconds t
                // is 0.5 and the alpha is 0.5.
                const double t = std::min(std::max(std::min(now - s.stateStart, kFadeOutDuration) * 2.0, 0.0), 1.0);
                background.a = float(1.0 - (3 * t * t - 2 * t * t * t));
            }
            const float W = float(screenManager->GetWidth()), H = float(screenManager->GetHeight());
            const Rectf screen(0, 0, W, H);
            if (Texture* image = BackgroundImage(screen))
            {
                const Rectf uv = GetSplashScreenBackgroundUvs(screen);
                // The share of the image still visible, which starts at 1 and shrinks, so the
                // picture seems to move closer. With a zoom of 0.2 and a total of 10 seconds, k is
                // 0.01 and the share at the end is 1 / 1.1, about 0.91.
                const double k = s.backgroundZoom * 0.05, T = s.totalDuration, e = now - s.splashStart;
                const float m = float((k * (T - e) + 1) / (k * T + 1));
                DrawQuad(screen, image, background,
                         Rectf(uv.x + (uv.width - m * uv.width) / 2, uv.y + (uv.height - m * uv.height) / 2,
                               m * uv.width, m * uv.height));
            }
            else
                DrawQuad(screen, builtintex::GetWhiteTexture(), background, Rectf(0, 0, 1, 1));
            if (s.state == kSplashShowingLogos)
            {
                const float S = std::min(W, H);
                // A centred box sized from the shorter side: 1920 x 1080 gives x = 210, y = 0,
                // width 1500 and height 1080.
                const Rectf box((W - S) / 4, (H - S) / 4, (W + S) / 2, (H + S) / 2);
                const double stateEnd = s.stateStart + s.stateDuration;
                if (s.combined)
                {
                    // The configured logo takes the half of the screen from H / 2 up to H.
                    DrawAnimatedLogo(Rectf(box.x, H / 2, box.width, H / 2), s.current.texture, s.current.uvs,
                                     s.current.color, s.current.aspect, 0.8f, true, now, s.stateStart, stateEnd, true);
                    // The engine logo is centred at 27.5 percent of the box height and timed over
                    // the whole sequence, so it fades in and out once instead of with each logo.
                    // At 1920 x 1080 its band starts at 297 - 113.4 = 183.6 and is 226.8 high.
                    if (s.engineLogo.texture != nullptr)
                        DrawAnimatedLogo(Rectf(box.x, box.y + 0.275f * box.height - 0.105f * S, box.width, 0.21f * S),
                                         s.engineLogo.texture, SetUvRect(s.engineLogo),
                                         settings != nullptr && settings->GetSplashScreenLogoStyle() != 0 ? kSplashWhite
                                                                                                          : kSplashDark,
                                         s.engineLogoAspect, 1.0f, false, now, s.splashStart,
                                         s.splashStart + s.totalDuration, false);
                }
                else
                {
                    // An engine logo in its own slot keeps the same band height as in combined
                    // mode, but in the middle of the box. The null test stops an empty slot from
                    // matching a missing engine logo.
                    const bool engine = s.current.texture != nullptr && s.current.texture == s.engineLogo.texture;
                    const Rectf rect =
                        engine ? Rectf(box.x, box.y + (box.height - 0.21f * S) / 2, box.width, 0.21f * S) : box;
                    DrawAnimatedLogo(rect, s.current.texture, s.current.uvs, s.current.color, s.current.aspect,
                                     engine ? 1.0f : 0.8f, true, now, s.stateStart, stateEnd, false);
                }
            }
        }
    }
    if (begun)
        device.EndFrame();
}

namespace
{
// The engine logo goes with its resources once the splash is over.
void ForgetEngineLogo()
{
    using namespace splash_detail;
    if (!s_State.engineLogoLoaded)
        return;
    // Everything that refers to the logo is cleared after the unload, so no pointer to its texture
    // stays in engineLogo. The cleared flag makes later calls do nothing and lets a new start load
    // the logo again.
    UnloadOrreryLogo();
    s_State.engineLogoLoaded = false;
    s_State.engineLogoID = 0;
    s_State.engineLogo = SplashSprite();
}
} // namespace

void DrawSplashOverlay()
{
    // This call also advances the sequence, and it is true as well when no splash is wanted.
    if (IsSplashScreenFinished())
    {
        ForgetEngineLogo();
        return;
    }
    // The screen is cleared only until the fade starts. After that the background is blended over
    // what was drawn before, so the scene shows through as it fades.
    DrawSplashScreen(splash_detail::s_State.state < kSplashFadingOut);
}

namespace
{
// Forwards each call to the free function of the same name. The splash:: prefix is required:
// without it the member's name would be found first and the function would call itself.
class SplashServices : public ISplashScreenServices
{
public:
    bool GetShouldShowSplashScreen() override { return splash::GetShouldShowSplashScreen(); }
    void BeginSplashScreen() override { splash::BeginSplashScreen(); }
    bool IsSplashScreenFinished() override { return splash::IsSplashScreenFinished(); }
    bool IsSplashScreenFadeComplete() override { return splash::IsSplashScreenFadeComplete(); }
    void BeginSplashScreenFade() override { splash::BeginSplashScreenFade(); }
    void SetSplashScreenStatePaused(bool paused) override { splash::SetSplashScreenStatePaused(paused); }
};
} // namespace

ISplashScreenServices& GetSplashServices()
{
    // Created on the first call and kept until the program ends, so callers may hold the reference
    // but must not delete it.
    static SplashServices services;
    return services;
}
} // namespace splash
