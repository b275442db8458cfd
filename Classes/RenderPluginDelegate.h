#pragma once
// Render plug-in delegates: a native rendering plug-in follows the main
// display's surface and the application's life cycle by being the application
// controller's render delegate. Every message is optional; the shell sends one
// only when the delegate responds to it.
//
//   class MyPlugin : public RenderPluginDelegate { ... override what it needs ... };
//   GetAppController()->setRenderDelegate(&plugin);   // from shouldAttachRenderDelegate
//
// The shell installs none itself. Main thread only.
#include "Classes/OrreryAppController.h"

#include <vector>

struct OrreryDisplaySurfaceBase;
struct RenderingSurfaceParams;

// The ready-made base: remembers the main display's surface and registers
// itself for the life-cycle notifications it implements.
class RenderPluginDelegate : public LifeCycleListener
{
public:
    virtual bool respondsToMainDisplayInited() const { return true; }
    virtual bool respondsToBeforeMainDisplaySurfaceRecreate() const { return false; }
    virtual bool respondsToAfterMainDisplaySurfaceRecreate() const { return false; }
    virtual bool respondsToFrameResolved() const { return false; }

    // Once, when the device exists and before the first surface build.
    virtual void mainDisplayInited(OrreryDisplaySurfaceBase* surface);
    // Before each rebuild of the main display's surface; may change the parameters.
    virtual void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams*) {}
    // After that rebuild, once the engine knows the new back buffer.
    virtual void onAfterMainDisplaySurfaceRecreate() {}
    // At each present, after the multisample resolve and before the blit.
    virtual void onFrameResolved() {}

    OrreryDisplaySurfaceBase* mainDisplaySurface() const { return m_MainDisplaySurface; }

protected:
    OrreryDisplaySurfaceBase* m_MainDisplaySurface = nullptr; // not owned
};

// Sends every message on to the members of its array, in array order, each
// only when that member responds to it.
class RenderPluginArrayDelegate : public RenderPluginDelegate
{
public:
    const std::vector<RenderPluginDelegate*>& delegateArray() const { return m_DelegateArray; }
    void setDelegateArray(std::vector<RenderPluginDelegate*> delegates) { m_DelegateArray = std::move(delegates); }

    bool respondsToBeforeMainDisplaySurfaceRecreate() const override { return true; }
    bool respondsToAfterMainDisplaySurfaceRecreate() const override { return true; }
    bool respondsToFrameResolved() const override { return true; }
    bool respondsToDidBecomeActive() const override { return true; }
    bool respondsToWillResignActive() const override { return true; }
    bool respondsToDidEnterBackground() const override { return true; }
    bool respondsToWillEnterForeground() const override { return true; }
    bool respondsToWillTerminate() const override { return true; }

    void mainDisplayInited(OrreryDisplaySurfaceBase* surface) override;
    void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void onAfterMainDisplaySurfaceRecreate() override;
    void onFrameResolved() override;
    void didBecomeActive(const NSNotification& notification) override;
    void willResignActive(const NSNotification& notification) override;
    void didEnterBackground(const NSNotification& notification) override;
    void willEnterForeground(const NSNotification& notification) override;
    void willTerminate(const NSNotification& notification) override;

private:
    std::vector<RenderPluginDelegate*> m_DelegateArray; // held for the array's life
};

// The controller's render delegate, or null (no controller or none installed).
RenderPluginDelegate* OrreryRenderDelegate();
