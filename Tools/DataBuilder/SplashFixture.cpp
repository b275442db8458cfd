/*
 * Prepares the start-up splash's logo sprite and settings, and switches on a light's halo. The
 * three functions are independent of one another; the last two act only on what the options ask
 * for, except that the splash on/off flag is written in both cases.
 */
#include "Tools/DataBuilder/SplashFixture.h"

#include "Runtime/2D/Common/Sprite.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Tools/DataBuilder/DataBuilder.h"

Sprite* BuildSplashLogoSprite(const core::string& rowName,
                              const std::vector<std::pair<core::string, Texture*>>& builtTextures)
{
    if (rowName != kSplashLogoResourceName)
        return nullptr;
    Texture2D* texture = nullptr;
    // The search runs to the end, so the last entry of that name decides; if that one is null or
    // not a Texture2D, no sprite is made.
    for (const auto& built : builtTextures)
        if (built.first == rowName)
            texture = built.second != nullptr && built.second->Is<Texture2D>() ? static_cast<Texture2D*>(built.second)
                                                                               : nullptr;
    if (texture == nullptr)
        return nullptr;
    Sprite* sprite = Object::Produce<Sprite>();
    if (sprite == nullptr)
        return nullptr;
    const Rectf whole(0.0f, 0.0f, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    sprite->SetName(kSplashLogoResourceName);
    sprite->SetRect(whole);
    sprite->GetWritableRenderData().texture = texture;
    sprite->GetWritableRenderData().textureRect = whole;
    return sprite;
}

void ApplySplashFixture(PlayerSettings& settings, const DataBuilderOptions& options)
{
    PlayerSettingsSplashScreen& splash = settings.GetSplashScreen();
    // Stored explicitly: the settings' own default shows the splash.
    splash.SetShowOrrerySplashScreen(options.splashFixture);
    // With the splash off, the remaining splash settings keep their values.
    if (!options.splashFixture)
        return;
    splash.SetShowOrrerySplashLogo(true);
    splash.SetSplashScreenLogoStyle(1);
    splash.SetSplashScreenAnimation(0);
    splash.SetSplashScreenOverlayOpacity(0.0f);
    const ColorRGBA32 c = kSplashFixtureBackground;
    // Bytes become fractions, so 40, 70, 150 turn into about 0.157, 0.275, 0.588; alpha is fixed
    // at 1.
    splash.SetSplashScreenBackgroundColor(ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f));
    splash.GetSplashScreenLogos().clear();
}

void ApplyHaloFixture(Light& light, const DataBuilderOptions& options)
{
    // Without the option the flag is left as it was, not cleared.
    if (options.haloFixture)
        light.GetWritableLightData().m_DrawHalo = true;
}
