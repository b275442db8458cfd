#pragma once
// The displays of the device and their rendering surfaces. Only the main
// screen exists here, and no graphics back end builds a surface yet, so this
// is the minimum the launch and the frame call until displays are built.
//
//   DisplayManager::Initialize();                               // once, at launch
//   DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
//   main->createWithWindow(window, view);
//   DisplayManager::Instance()->updateDisplayListInOrrery();    // screens to the engine
//   main->initRendering();                                      // when the device exists
//   DisplayManager::Instance()->present();                      // after each frame
//
// Main thread only.
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIView.h"

#include <cstdint>
#include <map>
#include <memory>

class EAGLContext;

// The per-display surface record shared with the engine's back ends.
struct OrreryDisplaySurfaceBase
{
    void* engineColorBuffer;
    void* engineDepthBuffer;
    void* systemColorBuffer;
    void* systemDepthBuffer;
    void* cvTextureCache;
    void* cvTextureCacheTexture;
    void* cvPixelBuffer;
    uint32_t targetW;
    uint32_t targetH;
    uint32_t systemW;
    uint32_t systemH;
    int32_t msaaSamples;
    int32_t useCVTextureCache;
    int32_t srgb;
    int32_t wideColor;
    int32_t disableDepthAndStencil;
    int32_t allowScreenshot;
    int32_t api;
};

class DisplayConnection
{
public:
    explicit DisplayConnection(UIScreen* screen) : m_Screen(screen) {}

    // createWithWindow:andView:
    void createWithWindow(std::shared_ptr<UIWindow> window, std::shared_ptr<UIView> view);
    // Builds the zeroed surface record for the chosen API (once).
    void initRendering();
    // Presents the surface; nothing is drawn yet, so this only counts.
    void present();
    // Releases the engine's surfaces of this display (the record stays).
    void destroyEngineSurfaces();

    UIScreen* screen() const { return m_Screen; }
    UIWindow* window() const { return m_Window.get(); }
    UIView* view() const { return m_View.get(); }
    OrreryDisplaySurfaceBase* surface() const { return m_Surface.get(); }
    // Presents since the surface was made; for tests.
    uint64_t presentCount() const { return m_PresentCount; }

private:
    UIScreen* m_Screen;
    std::shared_ptr<UIWindow> m_Window;
    std::shared_ptr<UIView> m_View;
    std::unique_ptr<OrreryDisplaySurfaceBase> m_Surface;
    uint64_t m_PresentCount = 0;
};

class DisplayManager
{
public:
    // Creates the one manager; reported and ignored when it exists already.
    static void Initialize();
    // The manager, created on first use.
    static DisplayManager* Instance();

    DisplayConnection* mainDisplay() const { return m_MainDisplay; }
    DisplayConnection* display(UIScreen* screen) const;
    int displayCount() const { return int(m_Displays.size()); }

    // Hands UIScreen::screens() (main screen first) to the engine's display cache.
    void updateDisplayListInOrrery();
    // For every display with a surface record.
    void present();
    void startFrameRendering() {}
    // For every display: the engine's surfaces go with the engine.
    void destroyEngineSurfaces();
    void endFrameRendering() {}

private:
    DisplayManager();

    std::map<UIScreen*, std::unique_ptr<DisplayConnection>> m_Displays;
    DisplayConnection* m_MainDisplay = nullptr;
};

// The engine's clean-up releases its surfaces of every display.
void OrreryDestroyOrreryRenderSurfaces();

// The engine asks a display's rendering size: the screen's size in pixels.
void OrreryDisplayManager_DisplayRenderingResolution(void* display, int32_t* width, int32_t* height);
void DisplayManagerEndFrameRendering();

// Makes a display surface's context current for a scope and restores the
// previous one after. Surfaces carry no context yet, so only the restoring
// half does anything.
class EAGLContextSetCurrentAutoRestore
{
public:
    explicit EAGLContextSetCurrentAutoRestore(OrreryDisplaySurfaceBase* surface);
    ~EAGLContextSetCurrentAutoRestore();
    EAGLContextSetCurrentAutoRestore(const EAGLContextSetCurrentAutoRestore&) = delete;
    EAGLContextSetCurrentAutoRestore& operator=(const EAGLContextSetCurrentAutoRestore&) = delete;

private:
    std::shared_ptr<EAGLContext> m_Previous;
};
