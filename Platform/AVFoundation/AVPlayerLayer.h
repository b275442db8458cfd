#pragma once
// Stand-in for the platform's player layer: the layer a view shows a player's
// video in, with the gravity that fits the video into the layer's bounds.
//
//   class PlayerView : public UIView {
//       std::shared_ptr<CALayer> makeBackingLayer() override { return std::make_shared<AVPlayerLayer>(this); }
//   };
//   static_cast<AVPlayerLayer*>(view->layer())->setPlayer(player);
//
// Nothing is drawn. Main thread only.
#include "Platform/UIKit/CALayer.h"

#include <memory>
#include <string>

class AVPlayer;

extern const char* const AVLayerVideoGravityResizeAspect;     // "AVLayerVideoGravityResizeAspect"
extern const char* const AVLayerVideoGravityResizeAspectFill; // "AVLayerVideoGravityResizeAspectFill"
extern const char* const AVLayerVideoGravityResize;           // "AVLayerVideoGravityResize"

class AVPlayerLayer : public CALayer
{
public:
    using CALayer::CALayer;
    const std::shared_ptr<AVPlayer>& player() const { return m_Player; }
    void setPlayer(std::shared_ptr<AVPlayer> player) { m_Player = std::move(player); }
    const std::string& videoGravity() const { return m_VideoGravity; }
    void setVideoGravity(std::string gravity) { m_VideoGravity = std::move(gravity); }

private:
    std::shared_ptr<AVPlayer> m_Player;
    std::string m_VideoGravity = AVLayerVideoGravityResizeAspect;
};
