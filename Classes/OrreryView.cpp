#include "Classes/OrreryView.h"

#include "Platform/UIKit/UIScreen.h"

namespace orrery_view
{
int s_LayerAPI = 0;
} // namespace orrery_view

std::shared_ptr<OrreryView> OrreryView::initFromMainScreen()
{
    UIScreen* screen = UIScreen::mainScreen();
    std::shared_ptr<OrreryView> view = std::make_shared<OrreryView>(screen->bounds());
    view->setContentScaleFactor(screen->scale());
    return view;
}

void OrreryRenderingView::InitializeForAPI(int renderingAPI)
{
    orrery_view::s_LayerAPI = renderingAPI;
}

int OrreryRenderingView::layerAPI()
{
    return orrery_view::s_LayerAPI;
}
