// The text rendering module: its registration, its interface for the engine
// below it, the per-frame collection of the text mesh cache and the flushes
// after loads and device resets.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/Interfaces/ITextRendering.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/TextRenderingModule.h"

namespace text_rendering_module_detail
{
using namespace TextRenderingPrivate;

// The downcast is unchecked, since the base class has no virtual functions to test the type with.
// It holds only for pointers that came from TMGenGet, which hands out nothing but
// TextMeshGeneratorImpl entries.
TextRenderingPrivate::TextMeshGeneratorImpl* AsImpl(TextRendering::TextMeshGenerator* generator)
{
    return static_cast<TextRenderingPrivate::TextMeshGeneratorImpl*>(generator);
}

class TextRenderingModule : public TextRendering::ITextRendering
{
public:
    // The returned pointer is borrowed from the cache and must not be deleted by the caller. It
    // ends with the entry, through a flush or the collection of unused entries, so callers should
    // ask again with the same arguments rather than keep it across frames.
    TextRendering::TextMeshGenerator* TMGenGet(const UTF16String& text, TextRendering::Font* font, int anchor,
                                               int alignment, float wrapWidth, float tabSize, float lineSpacing,
                                               bool richText, bool pixelCorrect, ColorRGBA32 color, float renderScale,
                                               int fontSize, int style) override
    {
        // A null font is passed on as a null FontImpl instead of being dereferenced here. Get
        // returns a reference, so the result is an entry in that case too.
        TextMeshGeneratorImpl& entry =
            TextMeshGeneratorImpl::Get(text, font ? &font->GetImpl() : nullptr, anchor, alignment, wrapWidth, tabSize,
                                       lineSpacing, richText, pixelCorrect, color, renderScale, fontSize, style);
        return &entry;
    }
    Vector2f TMGenGetCursorPosition(TextRendering::TextMeshGenerator* generator, const Rectf& rect, int index) override
    {
        // Without a generator there is no layout to measure, and the cursor falls back to the
        // origin.
        return generator ? AsImpl(generator)->GetCursorPosition(rect, index) : Vector2f(0.0f, 0.0f);
    }
    int TMGenGetCursorIndexAtPosition(TextRendering::TextMeshGenerator* generator, const Rectf& rect,
                                      Vector2f point) override
    {
        return generator ? AsImpl(generator)->GetCursorIndexAtPosition(rect, point) : 0;
    }
    void TMGenFlush() override { TextMeshGeneratorImpl::Flush(); }
    // The text goes on as pointer and length. A null font yields 0, which a caller can't tell from
    // a width too small for the first character.
    int FontGetNumCharactersThatFitWithinWidth(TextRendering::Font* font, const UTF16String& text, float width,
                                               int size, int style) override
    {
        return font ? font->GetImpl().GetNumCharactersThatFitWithinWidth(text.text, text.length, width, size,
                                                                         unsigned(style))
                    : 0;
    }
};

TextRenderingModule* s_Module = nullptr;

// The flush has to come first: whatever ApplyToAllMeshes then requests from the cache is generated
// anew, not answered with an entry laid out earlier.
void ApplyToAllTextMeshes()
{
    TextMeshGeneratorImpl::Flush();
    TextMesh::ApplyToAllMeshes();
}

} // namespace text_rendering_module_detail

void InitializeTextRenderingModule()
{
    using namespace text_rendering_module_detail;
    // A repeated start without a cleanup in between keeps the existing object, so pointers already
    // given out through the interface stay valid.
    if (s_Module == nullptr)
        s_Module = ORRERY_NEW(TextRenderingModule, kMemFont)();
    TextRendering::SetITextRendering(s_Module);
    // This slot holds a single function pointer, so assigning it again is harmless. The callback
    // arrays below need the unregister step instead.
    gPlayerLoopCallbacks.Cleanup.CleanUpTextRenderingGarbageCollect = &TextMeshGeneratorImpl::GarbageCollect;
    CallbackArray& afterLoad = GlobalCallbacks::Get().cleanupAfterLoad;
    afterLoad.Unregister(&TextMeshGeneratorImpl::Flush);
    afterLoad.Register(&TextMeshGeneratorImpl::Flush);
    // Registered once however often the module starts.
    CallbackArray& created = GfxDeviceResourceCallbacks::InitializeGfxDeviceResourcesCallbacks();
    // The two device callbacks form a pair: fonts load when device resources are created, and the
    // mesh cache is flushed when they are released.
    created.Unregister(&FontImpl::LoadAllFonts);
    created.Register(&FontImpl::LoadAllFonts);
    CallbackArray& released = GfxDeviceResourceCallbacks::CleanupGfxDeviceResourcesCallbacks();
    released.Unregister(&TextMeshGeneratorImpl::Flush);
    released.Register(&TextMeshGeneratorImpl::Flush);
    SetApplyToMeshesHook(&ApplyToAllTextMeshes);
}

// Undoes the start. The device callbacks, the frame slot and the hook are detached before the last
// flush, so none of them reaches the cache afterwards.
void CleanupTextRenderingModule()
{
    using namespace text_rendering_module_detail;
    GfxDeviceResourceCallbacks::InitializeGfxDeviceResourcesCallbacks().Unregister(&FontImpl::LoadAllFonts);
    GfxDeviceResourceCallbacks::CleanupGfxDeviceResourcesCallbacks().Unregister(&TextMeshGeneratorImpl::Flush);
    gPlayerLoopCallbacks.Cleanup.CleanUpTextRenderingGarbageCollect = nullptr;
    SetApplyToMeshesHook(nullptr);
    if (s_Module != nullptr)
        ORRERY_DELETE(s_Module, kMemFont);
    TextRendering::SetITextRendering(nullptr);
    // Called on the cache directly, because the module interface has already been withdrawn.
    TextMeshGeneratorImpl::Flush();
}

namespace text_rendering_module_detail
{
void InitializeModule_TextRendering()
{
    InitializeTextRenderingModule();
}

void CleanupModule_TextRendering()
{
    CleanupTextRenderingModule();
}

// The script internal calls are registered by the bindings.
void RegisterModuleICalls_TextRendering() {}
} // namespace text_rendering_module_detail

// Only hands function pointers to the module manager. No module object exists until the manager
// runs the initialize callbacks.
void RegisterModule_TextRendering()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.GetRegisterInternalCallsCallbacks().Register(
        text_rendering_module_detail::RegisterModuleICalls_TextRendering);
    manager.GetModuleInitializeCallbacks().Register(text_rendering_module_detail::InitializeModule_TextRendering);
    manager.GetModuleCleanupCallbacks().Register(text_rendering_module_detail::CleanupModule_TextRendering);
}
ORRERY_REGISTER_STATIC_MODULE(TextRendering)
