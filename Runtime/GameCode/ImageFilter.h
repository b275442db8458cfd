#pragma once
// An image filter: a component's callback that reads a source render texture
// and writes a destination one after a camera has drawn. Behaviour scripts
// offer theirs ("OnRenderImage"); cameras keep them. The camera module
// installs the host through which a game object's camera takes a filter:
//
//   ImageFilter filter = {component, &RenderMyEffect, false, kImageFilterAfterEverything};
//   if (!GetImageFilterHost().AddImageFilter(gameObject, filter)) ...   // no camera there
//   GetImageFilterHost().RemoveImageFilter(gameObject, filter);
//
// Main thread only.
#include <cstdint>

namespace Orrery
{
class Component;
}
class GameObject;
class RenderTexture;

typedef void (*ImageFilterFunc)(Orrery::Component* component, RenderTexture* source, RenderTexture* destination);

enum ImageFilterType : int32_t
{
    kImageFilterAfterOpaque = 0,
    kImageFilterAfterEverything = 1,
    kImageFilterAfterScale = 2
};

struct ImageFilter
{
    Orrery::Component* component;
    ImageFilterFunc callback;
    bool transformsToLDR;
    int32_t type; // ImageFilterType
};

// A filter is known by its component and callback.
inline bool IsSameImageFilter(const ImageFilter& a, const ImageFilter& b)
{
    return a.component == b.component && a.callback == b.callback;
}

class ImageFilterHost
{
public:
    virtual ~ImageFilterHost() {}
    // False when the game object has no camera to take the filter.
    virtual bool AddImageFilter(GameObject& gameObject, const ImageFilter& filter) = 0;
    virtual void RemoveImageFilter(GameObject& gameObject, const ImageFilter& filter) = 0;
};

// The installed host; without one no game object takes filters. Null restores that.
ImageFilterHost& GetImageFilterHost();
void SetImageFilterHost(ImageFilterHost* host);
