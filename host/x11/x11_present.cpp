#include "host/x11/x11_present.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

X11Present::~X11Present() {
  if (image_) XDestroyImage(image_);  // its data is the caller's, and null here
  if (gc_) XFreeGC(display_, gc_);
}

bool X11Present::SetUp(Display* d, XWindow w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a) || a.depth != 24 || !a.visual) return false;
  const Visual* v = a.visual;
  // SDL may have chosen a DirectColor visual (for gamma ramps); its pixels
  // are the same words, which is what SDL's own images send.
  if ((v->c_class != TrueColor && v->c_class != DirectColor) || v->red_mask != 0xFF0000 ||
      v->green_mask != 0xFF00 || v->blue_mask != 0xFF)
    return false;
  int count = 0;
  bool thirtyTwo = false;
  if (XPixmapFormatValues* formats = XListPixmapFormats(d, &count)) {
    for (int i = 0; i < count; ++i)
      if (formats[i].depth == 24) thirtyTwo = formats[i].bits_per_pixel == 32;
    XFree(formats);
  }
  if (!thirtyTwo) return false;
  image_ = XCreateImage(d, a.visual, 24, ZPixmap, 0, nullptr, host::kWidth, host::kHeight, 32, host::kWidth * 4);
  if (!image_) return false;
  image_->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  display_ = d;
  window_ = w;
  gc_ = XCreateGC(d, w, 0, nullptr);
  return true;
}

void X11Present::Put(const uint32_t* pixels, host::Rect r) {
  image_->data = reinterpret_cast<char*>(const_cast<uint32_t*>(pixels));
  XPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
            static_cast<unsigned>(r.h));
  image_->data = nullptr;
  queued_ = true;
}

bool X11Present::Flush() {
  if (!queued_) return false;
  queued_ = false;
  XFlush(display_);
  return true;
}
