#pragma once
// A view that shows one image, and the spinning activity indicator.
//
//   auto picture = std::make_shared<UIImageView>(UIImage::imageNamed("LaunchImage"));
//   splash->addSubview(picture);                       // frame: the image's size
//
//   auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
//   parent->addSubview(spinner);
//   spinner->startAnimating();  ...  spinner->stopAnimating();   // hidden again when stopped
//
// Nothing is drawn: the views keep what they would show. Main thread only.
#include "Platform/UIKit/UIView.h"

#include <memory>

class UIImage;

class UIImageView : public UIView
{
public:
    UIImageView() = default;
    explicit UIImageView(const CGRect& frame) : UIView(frame) {}
    // The frame is the image's size in points at the origin (empty for no image).
    explicit UIImageView(std::shared_ptr<UIImage> image);

    UIImage* image() const { return m_Image.get(); }
    void setImage(std::shared_ptr<UIImage> image) { m_Image = std::move(image); }

private:
    std::shared_ptr<UIImage> m_Image;
};

enum UIActivityIndicatorViewStyle
{
    UIActivityIndicatorViewStyleWhiteLarge = 0,
    UIActivityIndicatorViewStyleWhite = 1,
    UIActivityIndicatorViewStyleGray = 2,
    UIActivityIndicatorViewStyleMedium = 100,
    UIActivityIndicatorViewStyleLarge = 101
};

class UIActivityIndicatorView : public UIView
{
public:
    // 37 points square for the large styles, 20 for the others. A number that
    // is no style is logged and the white style used.
    explicit UIActivityIndicatorView(int style);

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return m_Style; }
    bool isAnimating() const { return m_Animating; }
    // Shows the view while it spins.
    void startAnimating();
    // Hides it again when hidesWhenStopped (the default).
    void stopAnimating();
    bool hidesWhenStopped() const { return m_HidesWhenStopped; }
    void setHidesWhenStopped(bool hides);

private:
    UIActivityIndicatorViewStyle m_Style;
    bool m_Animating = false;
    bool m_HidesWhenStopped = true;
};
