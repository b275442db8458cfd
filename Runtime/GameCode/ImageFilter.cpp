/*
 * Keeps one host pointer that is never null: it starts at a static host that refuses filters, and
 * setting null returns it there, so callers need no check.
 */
#include "Runtime/GameCode/ImageFilter.h"

namespace image_filter_detail
{
class NoImageFilterHost final : public ImageFilterHost
{
public:
    bool AddImageFilter(GameObject&, const ImageFilter&) override { return false; }
    void RemoveImageFilter(GameObject&, const ImageFilter&) override {}
};
NoImageFilterHost s_NoHost;
ImageFilterHost* s_Host = &s_NoHost;
} // namespace image_filter_detail

ImageFilterHost& GetImageFilterHost()
{
    return *image_filter_detail::s_Host;
}

void SetImageFilterHost(ImageFilterHost* host)
{
    image_filter_detail::s_Host = host != nullptr ? host : &image_filter_detail::s_NoHost;
}
