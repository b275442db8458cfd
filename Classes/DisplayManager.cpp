#include "Classes/DisplayManager.h"

#include "Platform/Foundation/NSAssertionHandler.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"

#include <vector>

namespace orrery_displays
{
DisplayManager* s_Instance = nullptr;
} // namespace orrery_displays

void DisplayConnection::createWithWindow(std::shared_ptr<UIWindow> window, std::shared_ptr<UIView> view)
{
    m_Window = std::move(window);
    m_View = std::move(view);
}

void DisplayConnection::initRendering()
{
    if (m_Surface != nullptr)
        return;
    m_Surface.reset(new OrreryDisplaySurfaceBase());
    m_Surface->api = OrreryGetSelectedRenderingAPI();
}

void DisplayConnection::present()
{
    if (m_Surface != nullptr)
        ++m_PresentCount;
}

void DisplayConnection::destroyEngineSurfaces()
{
    if (m_Surface == nullptr)
        return;
    m_Surface->engineColorBuffer = nullptr;
    m_Surface->engineDepthBuffer = nullptr;
}

DisplayManager::DisplayManager()
{
    for (UIScreen* screen : UIScreen::screens())
        m_Displays[screen].reset(new DisplayConnection(screen));
    m_MainDisplay = display(UIScreen::mainScreen());
}

void DisplayManager::Initialize()
{
    if (orrery_displays::s_Instance != nullptr)
    {
        NSAssertionHandler::currentHandler()->handleFailureInMethod(
            "+[DisplayManager Initialize]", __FILE__, __LINE__,
            "[DisplayManager Initialize] called after creating handler");
        return;
    }
    // Lives for the process, as the displays' windows and views do.
    orrery_displays::s_Instance = new DisplayManager();
}

DisplayManager* DisplayManager::Instance()
{
    if (orrery_displays::s_Instance == nullptr)
        orrery_displays::s_Instance = new DisplayManager();
    return orrery_displays::s_Instance;
}

DisplayConnection* DisplayManager::display(UIScreen* screen) const
{
    auto it = m_Displays.find(screen);
    return it != m_Displays.end() ? it->second.get() : nullptr;
}

void DisplayManager::updateDisplayListInOrrery()
{
    const std::vector<UIScreen*> screens = UIScreen::screens();
    std::vector<void*> handles(screens.begin(), screens.end());
    OrreryUpdateDisplayList(handles.data(), int(handles.size()));
}

void DisplayManager::present()
{
    for (auto& entry : m_Displays)
    {
        if (entry.second->surface() != nullptr)
            entry.second->present();
    }
}

void DisplayManager::destroyEngineSurfaces()
{
    for (auto& entry : m_Displays)
        entry.second->destroyEngineSurfaces();
}

void OrreryDestroyOrreryRenderSurfaces()
{
    DisplayManager::Instance()->destroyEngineSurfaces();
}

void OrreryDisplayManager_DisplayRenderingResolution(void* display, int32_t* width, int32_t* height)
{
    const UIScreen* screen = static_cast<const UIScreen*>(display);
    if (screen == nullptr)
        return;
    const CGRect bounds = screen->bounds();
    if (width != nullptr)
        *width = int32_t(bounds.size.width * screen->scale());
    if (height != nullptr)
        *height = int32_t(bounds.size.height * screen->scale());
}

void DisplayManagerEndFrameRendering()
{
    DisplayManager::Instance()->endFrameRendering();
}

EAGLContextSetCurrentAutoRestore::EAGLContextSetCurrentAutoRestore(OrreryDisplaySurfaceBase*)
    : m_Previous(EAGLContext::currentContextShared())
{
}

EAGLContextSetCurrentAutoRestore::~EAGLContextSetCurrentAutoRestore()
{
    EAGLContext::setCurrentContext(std::move(m_Previous));
}
