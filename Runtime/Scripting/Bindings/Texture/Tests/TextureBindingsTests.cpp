// The script texture, render-texture, compute-buffer and sprite classes
// through their internal calls and the engine's bindings.
#include <gtest/gtest.h>

#include "Runtime/2D/Common/Sprite.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/Bindings/Texture/TextureBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Scripts/Engine/Core/Tests/ScriptTestSupport.h"
#include "Scripts/Engine/Texture/TextureClasses.h"
#include "corvid/corvid.h"

#include <string>
#include <vector>

namespace texture_bindings_tests
{
namespace oe = OrreryEngine;
using script_test_support::RaisedBy;

// Held in a function-local static because CaptureLog is a plain function with no object to write
// to. The list outlives each test, so SetUp has to empty it.
std::vector<std::string>& Logged()
{
    static std::vector<std::string> s_Logged;
    return s_Logged;
}
// A null message is stored as an empty string, since a std::string can't be built from a null
// pointer. The log type is dropped, so tests tell lines apart by their text alone.
void CaptureLog(const DebugStringToFileData& data, LogType, bool)
{
    Logged().push_back(data.message ? data.message : "");
}

// Stand-ins for calls whose native half is not this module's.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}
// Stores the managed object's own address as the native pointer. It serves as a non-null marker
// and is never followed here. A buffer made with count 4 and stride 0 logs "init 4 0".
void InitBuffer(corvid::Object* self, int32_t count, int32_t stride, int32_t)
{
    Calls().push_back("init " + std::to_string(count) + " " + std::to_string(stride));
    static_cast<oe::ComputeBuffer*>(self)->m_Ptr.value = self;
}
void DestroyBuffer(corvid::Object* self)
{
    Calls().push_back(static_cast<oe::ComputeBuffer*>(self)->m_Ptr.value ? "destroy" : "destroy none");
}

// The cast is unchecked: T must be the managed class that matches the native object's type.
template <class T> T* Managed(Object* native)
{
    return reinterpret_cast<T*>(Scripting::ScriptingWrapperFor(native));
}

class TextureScriptTest : public ScriptingFixture
{
protected:
    // The two ComputeBuffer entries are added by hand under their full "namespace.class::method"
    // names, because RegisterTextureBindings is not where their native half comes from.
    static void SetUpTestSuite()
    {
        ScriptingFixture::SetUpTestSuite();
        RegisterCoreBindings();
        RegisterTextureBindings();
        scripting_add_internal_call("OrreryEngine.ComputeBuffer::InitBuffer",
                                    reinterpret_cast<const void*>(&InitBuffer));
        scripting_add_internal_call("OrreryEngine.ComputeBuffer::DestroyBuffer",
                                    reinterpret_cast<const void*>(&DestroyBuffer));
    }
    void SetUp() override
    {
        // The capture is registered last, so lines logged by the base fixture's own set-up don't
        // reach the list.
        ScriptingFixture::SetUp();
        Logged().clear();
        Calls().clear();
        GlobalCallbacks::Get().logMessage.Register(&CaptureLog);
    }
    void TearDown() override
    {
        // Capture stops before the objects die, so messages from their destruction aren't recorded
        // and the next SetUp doesn't register the callback a second time.
        GlobalCallbacks::Get().logMessage.Unregister(&CaptureLog);
        for (Object* object : m_Natives)
            DestroySingleObject(object);
        ScriptingFixture::TearDown();
    }
    // Finds the native object behind a wrapper and adopts it for TearDown. Call it once per
    // object: a second call would list the same pointer twice and destroy it twice. The cast to T
    // is unchecked.
    template <class T> T* Native(corvid::Object* managed)
    {
        Object* native = Scripting::GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(managed));
        if (native)
            m_Natives.push_back(native);
        return static_cast<T*>(native);
    }
    // Counts the live objects of a type, whoever made them, so a test should compare a count
    // before with one after rather than expect a fixed number.
    static size_t CountOf(const Orrery::Type* type)
    {
        dynamic_array<Object*> all(kMemTempAlloc);
        Object::FindObjectsOfType(type, all);
        return all.size();
    }
    // An object that a test destroys itself must be taken out of this list, or TearDown destroys
    // it again.
    std::vector<Object*> m_Natives;
};

TEST_F(TextureScriptTest, CreatedTexturesAndTheRefusedOnes)
{
    oe::Texture2D* texture = oe::Texture2D::New(4, 16);
    Texture2D* native = Native<Texture2D>(texture);
    ASSERT_NE(nullptr, native);
    EXPECT_NE(0, native->GetInitFlags() & Texture2D::kMipmapMask) << "(width, height) makes mipmaps";
    EXPECT_EQ(kTexColorSpaceSRGB, native->GetStoredColorSpace()) << "and is not linear";
    EXPECT_EQ(4, texture->get_width());
    EXPECT_EQ(16, texture->get_height());
    // Only the fact that something is raised is checked here, not the wording.
    EXPECT_NE("", RaisedBy([&] { texture->set_width(8); }));

    // GetPixels(3) of 4 x 16 reads a 1 x 2 block of level 3.
    texture->SetPixel(0, 0, oe::Color(1, 0, 0, 1));
    // Level 3 shifts each side right by three and keeps at least 1: 4 >> 3 gives 0, raised to 1,
    // and 16 >> 3 gives 2, so two colours come back.
    corvid::Array* level3 = texture->GetPixelsOfMip(3);
    ASSERT_NE(nullptr, level3);
    EXPECT_EQ(2u, level3->length);
    EXPECT_EQ(64u, texture->GetPixelsAll()->length);
    // In 32 bits, 65536 * 65536 wraps to 0 and would yield an empty array. Null shows the count
    // was taken in 64 bits.
    EXPECT_EQ(nullptr, texture->GetPixelsBlock(0, 0, 65536, 65536, 0)) << "2^32 colours";
    EXPECT_EQ(nullptr, texture->GetPixelsBlock(0, 0, -2, 4, 0));
    EXPECT_EQ(1.0f, static_cast<oe::Color*>(texture->GetPixelsAll()->RawData())[0].r);

    // Taken just before the refused creation, so the later comparison sees only what that call
    // left behind.
    const size_t before = CountOf(TypeOf<Texture2D>());
    EXPECT_EQ("OrreryException: Failed to create texture because of invalid parameters.",
              RaisedBy([] { oe::Texture2D::New(-4, 4); }));
    EXPECT_EQ(before, CountOf(TypeOf<Texture2D>())) << "the half-made texture is gone";
    EXPECT_EQ("OrreryException: Failed to create texture because of invalid parameters.",
              RaisedBy([] { oe::Texture3D::New(4096, 4, 4, 4, false); }));

    // The second argument gives up readability, so the SetPixel below must raise instead of
    // writing.
    texture->Apply(false, true);
    EXPECT_EQ("OrreryException: Texture 'lookup' is not readable, the texture memory can not be accessed from "
              "scripts. You can make the texture readable in the Texture Import Settings.",
              RaisedBy(
                  [&]
                  {
                      // The name is set before the failing call because the message quotes it.
                      native->SetName("lookup");
                      texture->SetPixel(0, 0, oe::Color());
                  }));
}

TEST_F(TextureScriptTest, RenderTextureDepthBitsSelectTheDepthFormat)
{
    oe::RenderTexture* texture = oe::RenderTexture::New(64, 32, 0, 7);
    RenderTexture* native = Native<RenderTexture>(texture);
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(64, texture->get_width());
    EXPECT_NE(0u, native->GetCreationFlags() & kRTFlagCreatedFromScript);
    // One row for each branch of the setter: above 16, 1 to 16, and zero or less, with -8 showing
    // that negative values count as no depth.
    const struct
    {
        int bits;
        DepthBufferFormat format;
    } cases[] = {{24, kDepthFormatMin24bits_Stencil},
                 {16, kDepthFormatMin16bits_NoStencil},
                 {0, kDepthFormatNone},
                 {-8, kDepthFormatNone}};
    for (const auto& c : cases)
    {
        texture->set_depth(c.bits);
        EXPECT_EQ(c.format, native->GetDescriptor().depthFormat) << c.bits;
    }
    // The power-of-two setter checks its receiver and ignores the value, so the whole descriptor
    // must compare equal afterwards.
    const RenderTextureDesc before = native->GetDescriptor();
    texture->set_isPowerOfTwo(true);
    EXPECT_TRUE(before == native->GetDescriptor());

    oe::RenderBuffer color = texture->get_colorBuffer();
    EXPECT_EQ(native->GetInstanceID(), color.m_RenderTextureInstanceID);
    // Filled from the live texture first, so the zeros expected further down prove that the later
    // call overwrote it.
    oe::RenderBuffer none;
    texture->GetDepthBuffer(none);
    // Destroyed by hand, then dropped from the list so TearDown doesn't destroy it a second time.
    DestroySingleObject(native);
    m_Natives.clear();
    // The wrapper now has no native object. Most calls would raise here, but the buffer queries
    // answer with an empty result.
    texture->GetColorBuffer(none);
    EXPECT_EQ(0, none.m_RenderTextureInstanceID);
    EXPECT_EQ(nullptr, none.m_BufferPtr.value);
}

TEST_F(TextureScriptTest, TemporaryDescriptorsAreCheckedAndMarked)
{
    const struct
    {
        int width, antiAliasing;
        const char* raised;
    } refused[] = {{0, 1, "desc.width"}, {16, 3, "desc.msaaSamples"}};
    // A find result of 0 means the raised text starts with the exception's class name; the second
    // check looks for the name of the offending descriptor field.
    for (const auto& c : refused)
    {
        const std::string raised =
            RaisedBy([&] { oe::RenderTexture::GetTemporary(c.width, 16, 0, 7, 0, c.antiAliasing, 0, 0, false); });
        EXPECT_EQ(0u, raised.find("ArgumentException")) << raised;
        EXPECT_NE(std::string::npos, raised.find(c.raised)) << raised;
    }

    // A real loan from the pool, handed back.
    oe::RenderTexture* lent = oe::RenderTexture::GetTemporarySized(32, 16);
    ASSERT_NE(nullptr, lent);
    EXPECT_EQ(32, lent->get_width());
    // Read directly rather than through Native, because the texture goes back to the pool and
    // TearDown must not destroy it.
    RenderTexture* native = reinterpret_cast<RenderTexture*>(
        Scripting::GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(lent)));
    EXPECT_NE(0u, native->GetCreationFlags() & kRTFlagCreatedFromScript);
    oe::RenderTexture::ReleaseTemporary(lent);

    // The descriptors the full form builds.
    const struct
    {
        int depthBits, readWrite;
        int32_t depthFormat;
        bool sRGB;
    } cases[] = {{8, 0, 1, true}, {32, 2, 2, true}, {-1, 1, 0, false}};
    for (const auto& c : cases)
    {
        // Builds the descriptor without borrowing a texture, so there is nothing to release in
        // this loop.
        oe::RenderTextureDescriptor built =
            oe::RenderTexture::MakeTemporaryDescriptor(8, 8, c.depthBits, 7, c.readWrite, 1, 0, 0, false);
        EXPECT_EQ(c.depthFormat, built.depthBufferFormat) << c.depthBits;
        EXPECT_EQ(c.sRGB, built.get_sRGB()) << c.readWrite;
        EXPECT_EQ(0, built.creationFlags & 0x20) << "marked only when lent";
    }
    oe::RenderTextureDescriptor mine;
    mine.ConstructWithFormat(8, 8, 7, 32);
    oe::RenderTexture* marked = oe::RenderTexture::GetTemporaryFromDescriptor(mine);
    // 0x82 has bit 0x20 clear, so the mark was put on a copy and not on the caller's own
    // descriptor.
    EXPECT_EQ(0x82, mine.creationFlags) << "the caller's descriptor is left as it was";
    RenderTexture* nativeMarked = reinterpret_cast<RenderTexture*>(
        Scripting::GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(marked)));
    ASSERT_NE(nullptr, nativeMarked);
    EXPECT_NE(0u, nativeMarked->GetCreationFlags() & kRTFlagCreatedFromScript);
    EXPECT_EQ(kDepthFormatMin24bits_Stencil, nativeMarked->GetDescriptor().depthFormat) << "32 bits: a 24-bit buffer";
    oe::RenderTexture::ReleaseTemporary(marked);
}

// A count of 0 and a stride of -1 are refused, while a stride of 0 is accepted and reaches
// InitBuffer.
TEST_F(TextureScriptTest, ComputeBufferChecksItsCountAndStride)
{
    EXPECT_EQ(0u, RaisedBy([] { oe::ComputeBuffer::New(0, 4, 0); }).find("ArgumentException"));
    EXPECT_NE(std::string::npos, RaisedBy([] { oe::ComputeBuffer::New(4, -1, 0); }).find("stride"));
    EXPECT_TRUE(Calls().empty()) << "refused before the native buffer";
    oe::ComputeBuffer* buffer = oe::ComputeBuffer::New(4, 0, 0);
    // Released twice on purpose: the second call must find the pointer already cleared.
    buffer->Release();
    buffer->Release();
    EXPECT_EQ((std::vector<std::string>{"init 4 0", "destroy", "destroy none"}), Calls());
    EXPECT_EQ(0u, RaisedBy([&] { buffer->SetData(nullptr); }).find("ArgumentNullException"));
}

TEST_F(TextureScriptTest, SpriteQueriesAndTheAtlasRequestReachingScripts)
{
    // Made natively rather than through a managed constructor, so it is added to the clean-up list
    // by hand.
    Sprite* native = Object::Produce<Sprite>();
    m_Natives.push_back(native);
    native->SetBorder(Vector4f(4, 2, 6, 8));
    native->SetRect(Rectf(0, 0, 20, 10));
    native->GetWritableRenderData().textureRect = Rectf(1, 2, 3, 4);
    oe::Sprite* sprite = Managed<oe::Sprite>(native);
    // The minimum size sums opposite borders: x + z is 4 + 6 = 10 and y + w is 2 + 8 = 10.
    const oe::Vector2 minimum = oe::DataUtility::GetMinSize(sprite);
    EXPECT_EQ(10.0f, minimum.x);
    EXPECT_EQ(10.0f, minimum.y);
    EXPECT_EQ(1.0f, oe::DataUtility::GetOuterUV(sprite).z) << "no texture: the whole range";
    EXPECT_EQ(3.0f, sprite->get_textureRect().width);
    EXPECT_FALSE(sprite->get_packed());
    // The packed bit alone means tight packing, for which textureRect raises. Adding the rectangle
    // bit below makes it readable again.
    native->GetWritableRenderData().settingsRaw = kSpriteSettingsPacked;
    EXPECT_TRUE(sprite->get_packed());
    EXPECT_EQ("OrreryException: Sprite is not rectangle-packed. TextureRect is invalid.",
              RaisedBy([&] { sprite->get_textureRect(); }));
    native->GetWritableRenderData().settingsRaw = kSpriteSettingsPacked | kSpriteSettingsRectanglePacking;
    EXPECT_EQ(3.0f, sprite->get_textureRect().width);
    EXPECT_EQ(100.0f, sprite->get_pixelsPerUnit());

    // No script listens: false, and no registering callback is made.
    EXPECT_FALSE(oe::SpriteAtlasManager::RequestAtlas(corvid::NewString("ui")));
    EXPECT_EQ(nullptr, oe::SpriteAtlasManager::s_RegisterCallback);

    // A tagged sprite's request reaches the managed side, which answers false.
    Sprite* tagged = Object::Produce<Sprite>();
    m_Natives.push_back(tagged);
    dynamic_array<core::string> tags(kMemTempAlloc);
    tags.push_back(core::string("ui-bindings"));
    tagged->SetAtlasTags(tags);
    // The tag is in place before the sprite awakes, and a single Update is enough for the request
    // to reach the managed side.
    tagged->AwakeFromLoad(kDidLoadFromDisk);
    GetSpriteAtlasManager().Update();
    // Each exact match adds one. The earlier request for "ui" names another tag, so it can't be
    // counted, and a repeated request for this tag would fail the test.
    int warnings = 0;
    for (const std::string& line : Logged())
        warnings += line == "SpriteAtlasManager.atlasRequested wasn't listened to while ui-bindings requested.";
    EXPECT_EQ(1, warnings);

    // Registering through the script side binds the waiting sprite.
    SpriteAtlas* atlas = Object::Produce<SpriteAtlas>();
    m_Natives.push_back(atlas);
    atlas->SetTag("ui-bindings");
    // An entry under the sprite's own render data key, even with default data, is enough for
    // CanBindTo to accept the sprite.
    atlas->AddRenderData(tagged->GetRenderDataKey(), SpriteAtlasData());
    oe::SpriteAtlas* managedAtlas = Managed<oe::SpriteAtlas>(atlas);
    EXPECT_TRUE(managedAtlas->CanBindTo(Managed<oe::Sprite>(tagged)));
    EXPECT_FALSE(managedAtlas->CanBindTo(nullptr));
    oe::SpriteAtlasManager::Register(managedAtlas);
    // Read straight after Register with no further Update, so the binding has to happen within
    // that call.
    EXPECT_EQ(atlas, static_cast<SpriteAtlas*>(tagged->GetSpriteAtlas()));
}
} // namespace texture_bindings_tests
