#pragma once
// The connected screens and their rendering surfaces. One DisplayConnection per
// screen owns the screen's window, view and surface record; the one
// DisplayManager keeps them, tells the engine which displays exist, and
// presents them all after a frame.
//
//   DisplayManager::Initialize();                               // once, at launch
//   DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
//   main->createWithWindow(window, view);
//   DisplayManager::Instance()->updateDisplayListInOrrery();    // screens to the engine
//   main->initRendering();                                      // when the device exists
//   main->recreateSurface(params);                              // rebuilds what changed
//   DisplayManager::Instance()->present();                      // after each frame
//
// Main thread, except present and the frame brackets, which run on the thread
// of the graphics device's present.
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CAEAGLLayer;
class EAGLContext;
struct RenderSurfaceBase;

// The per-display surface record shared with the engine's back ends.
struct OrreryDisplaySurfaceBase
{
    RenderSurfaceBase* engineColorBuffer = nullptr;
    RenderSurfaceBase* engineDepthBuffer = nullptr;
    RenderSurfaceBase* systemColorBuffer = nullptr;
    RenderSurfaceBase* systemDepthBuffer = nullptr;
    void* cvTextureCache = nullptr;
    void* cvTextureCacheTexture = nullptr;
    void* cvPixelBuffer = nullptr;
    uint32_t targetW = 0;
    uint32_t targetH = 0;
    uint32_t systemW = 0;
    uint32_t systemH = 0;
    int32_t msaaSamples = 0;
    int32_t useCVTextureCache = 0;
    int32_t srgb = 0;
    int32_t wideColor = 0;
    int32_t disableDepthAndStencil = 0;
    int32_t allowScreenshot = 0;
    int32_t api = 0;

    virtual ~OrreryDisplaySurfaceBase() = default;
};

// What recreateSurface: builds; renderW or renderH of 0 or less is the back-buffer size.
struct RenderingSurfaceParams
{
    int32_t msaaSampleCount = 0;
    int32_t renderW = -1;
    int32_t renderH = -1;
    int32_t srgb = 0;
    int32_t wideColor = 0;
    int32_t metalFramebufferOnly = 0;
    int32_t disableDepthAndStencil = 0;
    int32_t useCVTextureCache = 0;
};

struct OrreryDisplaySurfaceGLES;

class DisplayConnection
{
public:
    explicit DisplayConnection(UIScreen* screen);
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    // createWithWindow:andView:
    void createWithWindow(std::shared_ptr<UIWindow> window, std::shared_ptr<UIView> view);
    // External screens only: a window on the screen and a view (a rendering view
    // when useForRendering), shown at once unless asked otherwise.
    void createView(bool useForRendering, bool show = true);
    void shouldShowWindow(bool show);
    // Builds the record for the chosen API with its layer and context (once).
    void initRendering();
    // Rebuilds the pieces of the surface that the parameters or the view's size changed.
    void recreateSurface(const RenderingSurfaceParams& params);
    // Resolves, blits and presents; then applies a pending resolution request.
    void present();
    // Applied right after the next present of this display.
    void requestRenderingResolution(CGSize size);

    UIScreen* screen() const { return m_Screen; }
    UIWindow* window() const { return m_Window.get(); }
    UIView* view() const { return m_View.get(); }
    CGSize screenSize() const { return m_ScreenSize; }
    CGSize requestedRenderingSize() const { return m_RequestedRenderingSize; }
    OrreryDisplaySurfaceBase* surface() const { return m_Surface.get(); }
    OrreryDisplaySurfaceGLES* surfaceGLES() const;
    // Presents since the record was made; for tests.
    uint64_t presentCount() const { return m_PresentCount; }

private:
    UIScreen* m_Screen;
    CGSize m_ScreenSize;
    bool m_NeedRecreateSurface = false;
    CGSize m_RequestedRenderingSize;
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
    ~DisplayManager();

    DisplayConnection* mainDisplay() const { return m_MainDisplay; }
    // Null for a screen that is not registered.
    DisplayConnection* display(UIScreen* screen) const;
    bool displayAvailable(UIScreen* screen) const { return display(screen) != nullptr; }
    int displayCount() const { return int(m_Displays.size()); }
    // Connections with a surface record, in registration order.
    void enumerateDisplaysWithBlock(const std::function<void(DisplayConnection*)>& block) const;

    void registerScreen(UIScreen* screen);
    // The main screen first, then the others, at most 8, to the engine.
    void updateDisplayListInOrrery();
    void present();
    void startFrameRendering();
    void endFrameRendering();
    // The engine's surfaces of every display go with the engine.
    void destroyEngineSurfaces();

    void screenDidConnect(UIScreen* screen);
    void screenDidDisconnect(UIScreen* screen);

    static constexpr int kMaxDisplays = 8;

private:
    DisplayManager();

    std::vector<std::pair<UIScreen*, std::unique_ptr<DisplayConnection>>> m_Displays;
    DisplayConnection* m_MainDisplay = nullptr;
    NSObserverToken m_ConnectToken = 0;
    NSObserverToken m_DisconnectToken = 0;
};

float OrreryScreenScaleFactor(UIScreen* screen);
int OrreryDisplayManager_DisplayCount();
void OrreryDisplayManager_DisplaySystemResolution(void* display, int32_t* width, int32_t* height);
void OrreryDisplayManager_DisplayRenderingResolution(void* display, int32_t* width, int32_t* height);
int OrreryDisplayManager_PrimaryDisplayIndex();
void* OrreryGetMainScreenContextGLES();
void* OrreryGetContextEAGL();
void OrreryStartFrameRendering();
void OrreryDestroyOrreryRenderSurfaces();
void DisplayManagerEndFrameRendering();
