/*
 * Builds the GUI's materials and its clip texture on first use and keeps them in file-level
 * pointers for later calls. The three material getters share one helper, which also makes sure the
 * clip texture exists, so asking for a material is enough to have the texture published as a
 * global shader property. Clean-up nulls the pointers, after which the next request builds afresh.
 */
#include "Modules/IMGUI/GUIStyleResources.h"

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <vector>

namespace gui_style_resources_detail
{
constexpr int kClipTextureSize = 16;
Material* s_BlitMaterial = nullptr;
Material* s_BlendMaterial = nullptr;
Material* s_TextMaterial = nullptr;
Texture2D* s_ClipTexture = nullptr;

// Takes the cache by reference, so the getters share this code while each keeps its own pointer.
// The script mapper is asked first; the lookup by name is the fallback when there is no mapper or
// it finds no shader.
Material* MakeMaterial(Material*& cache, const char* shaderName)
{
    if (cache == nullptr)
    {
        Shader* shader = nullptr;
        if (ScriptMapper* mapper = GetScriptMapper())
            shader = mapper->FindShader(shaderName);
        if (shader == nullptr)
            shader = FindShaderByName(shaderName);
        cache = Material::CreateMaterial(shader, Object::kHideAndDontSave);
    }
    // Runs even when the material was cached, so a clip texture that could not be made earlier is
    // tried again on the next request.
    InitializeGUIClipTexture();
    return cache;
}

void CleanupGUIStyleCallback(void*)
{
    CleanupGUIStyle();
}
} // namespace gui_style_resources_detail

unsigned char GUIClipTexture(int x, int y, int width, int height)
{
    // At the 16 x 16 size used here, x and y from 1 to 14 give 255, while 0 or 15 in either gives
    // 0.
    return x > 0 && x < width - 1 && y > 0 && y < height - 1 ? 255 : 0;
}

Material* GetGUIBlitMaterial()
{
    using namespace gui_style_resources_detail;
    return MakeMaterial(s_BlitMaterial, "Hidden/Internal-GUITextureBlit");
}

Material* GetGUIBlendMaterial()
{
    using namespace gui_style_resources_detail;
    return MakeMaterial(s_BlendMaterial, "Hidden/Internal-GUITextureClip");
}

Material* GetGUITextMaterial()
{
    using namespace gui_style_resources_detail;
    return MakeMaterial(s_TextMaterial, "Hidden/Internal-GUITextureClipText");
}

void InitializeGUIClipTexture()
{
    using namespace gui_style_resources_detail;
    if (s_ClipTexture != nullptr)
        return;
    Texture2D* texture = Object::Produce<Texture2D>();
    texture->SetName("OrreryGUIClip");
    texture->SetHideFlags(Object::HideFlags(125));
    if (!texture->InitTexture(kClipTextureSize, kClipTextureSize, kTexFormatAlpha8, 1))
    {
        DestroySingleObject(texture);
        return;
    }
    std::vector<ColorRGBA32> texels(size_t(kClipTextureSize * kClipTextureSize));
    for (int y = 0; y < kClipTextureSize; ++y)
    {
        for (int x = 0; x < kClipTextureSize; ++x)
        {
            const unsigned char value = GUIClipTexture(x, y, kClipTextureSize, kClipTextureSize);
            texels[size_t(y * kClipTextureSize + x)] = ColorRGBA32(value, value, value, value);
        }
    }
    texture->SetPixels32(0, texels.data(), int(texels.size()));
    texture->SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace(0));
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    texture->Apply(false, false);
    // Set only once the texture is filled. The early return above tests this pointer, so a failed
    // InitTexture leaves it null and a later call starts over.
    s_ClipTexture = texture;

    Tintwork::FastPropertyName name;
    name.Init("_GUIClipTexture");
    FastTexturePropertyName names(name);
    const TextureRef ref = MakeTextureRef(texture);
    Tintwork::GetGlobalShaderProperties().SetTextureFromTextureRef(names, &ref);
}

Texture2D* GetGUIClipTexture()
{
    return gui_style_resources_detail::s_ClipTexture;
}

void CleanupGUIStyle()
{
    using namespace gui_style_resources_detail;
    // Forgotten, not destroyed: the engine's clean-up destroys its hidden objects itself.
    s_BlitMaterial = s_BlendMaterial = s_TextMaterial = nullptr;
    s_ClipTexture = nullptr;
}

void RegisterGUIStyleCleanup()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // CleanupGUIStyle does not reset this flag, so repeated calls still register the callback
    // once.
    s_Registered = true;
    RegisterRuntimeInitializeAndCleanup::Register(nullptr, gui_style_resources_detail::CleanupGUIStyleCallback,
                                                  kRuntimeInitializeOrderDefault, nullptr);
}
