// The 2D layer's images: creation, loading, copies with colour-key transparency, coverage masks,
// clipped views, palettes and the bilinear stretch.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Velmora/graphics/GxLayer3D3D.h"
#include "dibutils/dibUtils.h"

using namespace platform::gl;

namespace {

// Images larger than this many pixels are not made (the loaders refuse them as well).
constexpr int64_t kMaxImagePixels = int64_t(1) << 26;

// The trailing parentheses zero the buffer, so a new image starts with every pixel 0. Failure
// gives null instead of an exception, which callers must test, and the array form means the buffer
// has to be released with delete[].
uint8_t* NewPixels(size_t bytes) { return new (std::nothrow) uint8_t[bytes](); }

// Clips a software copy: negative source or destination origins move the other origin and
// shrink the size; the size is cut to both images from the origins. Worked in 64 bits so that
// no argument, however wild, overflows.
bool ClipCopy(int32_t& sx, int32_t& sy, int32_t& w, int32_t& h, int32_t& dx, int32_t& dy, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH)
{
    // All six values are worked on as copies, so when nothing is left to draw the caller's
    // arguments remain as they were.
    int64_t x0 = sx, y0 = sy, x1 = dx, y1 = dy, cw = w, ch = h;
    // A source origin left of the image skips columns that do not exist. With sx = -5, dx = 2 and
    // w = 20, the copy becomes sx = 0, dx = 7 and w = 15.
    if (x0 < 0) {
        x1 -= x0;
        cw += x0;
        x0 = 0;
    }
    if (y0 < 0) {
        y1 -= y0;
        ch += y0;
        y0 = 0;
    }
    // Comes after the source step because that step can already have raised the destination
    // origin. Here the source origin only grows, so it cannot turn negative again: dx = -3 with sx
    // = 0 gives sx = 3, dx = 0 and a width 3 smaller.
    if (x1 < 0) {
        x0 -= x1;
        cw += x1;
        x1 = 0;
    }
    if (y1 < 0) {
        y0 -= y1;
        ch += y1;
        y1 = 0;
    }
    // Both origins are now zero or more, so what remains to the right of each is its width less
    // its origin. An origin past the edge makes this negative, and the test below then rejects it
    // along with zero or negative sizes.
    cw = std::min({cw, int64_t(srcW) - x0, int64_t(dstW) - x1});
    ch = std::min({ch, int64_t(srcH) - y0, int64_t(dstH) - y1});
    if (cw <= 0 || ch <= 0)
        return false;
    sx = static_cast<int32_t>(x0);
    sy = static_cast<int32_t>(y0);
    dx = static_cast<int32_t>(x1);
    dy = static_cast<int32_t>(y1);
    w = static_cast<int32_t>(cw);
    h = static_cast<int32_t>(ch);
    return true;
}

// The pitch counts bytes, so the row offset is added to the byte pointer before the cast; adding
// it to a uint16_t pointer would step twice as far. The row number is not checked and must lie
// inside the view.
uint16_t* Row16(const PixelView& v, int32_t y) { return reinterpret_cast<uint16_t*>(v.bits + static_cast<size_t>(y) * v.pitch); }

// Channels of a 16-bit pixel expanded to 8 bits by a shift (565 in mode 1, 555 otherwise).
void Channels(uint16_t p, int32_t mode, int32_t& r, int32_t& g, int32_t& b)
{
    // The low bits stay zero rather than being filled in, so full blue comes out as 248, not 255.
    // In 565, 0xF81F becomes red 248, green 0 and blue 248.
    b = (p & 0x1F) << 3;
    if (mode == kPixelMode565) {
        r = (p >> 8) & 0xF8;
        g = (p >> 3) & 0xFC;
    } else {
        r = (p >> 7) & 0xF8;
        g = (p >> 2) & 0xF8;
    }
}

// Reverses Channels by dropping the low bits again: 248, 252, 248 in 565 packs to 0xFFFF. Values
// must lie in 0 to 255, since nothing is masked and a larger one would spill into the neighbouring
// field.
uint16_t Pack(int32_t r, int32_t g, int32_t b, int32_t mode)
{
    if (mode == kPixelMode565)
        return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

// The image and the views it was made from, the surface's owner first.
std::vector<GxImage3*> ViewChain(GxImage3* image)
{
    // Parents are inserted at the front, which yields the root-first order that relocking and
    // SurfaceArea depend on. The cap of 64 entries ends the walk even if the parent links form a
    // loop. The image must not be null.
    std::vector<GxImage3*> chain{image};
    while (chain.front()->isView && chain.front()->parent && chain.size() < 64)
        chain.insert(chain.begin(), chain.front()->parent);
    return chain;
}

// Where an image lies on its surface: a view's rectangle is in its parent's coordinates.
GxRect SurfaceArea(GxImage3* image)
{
    // Starts from the whole surface and narrows it one view at a time. The first image of the
    // chain must have a surface, as its description is read without a test.
    const std::vector<GxImage3*> chain = ViewChain(image);
    const platform::gl::SurfaceDesc d = chain.front()->surface->GetDesc();
    GxRect area{0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)};
    for (size_t i = 1; i < chain.size(); ++i) {
        const GxImage3* v = chain[i];
        // Adding the parent's left and top turns view coordinates into surface coordinates: a view
        // at 100 inside a view at 50 starts at 150 on the surface. Clamping each edge to the
        // parent's area keeps a nested view from reaching outside its parent, and at worst leaves
        // an empty rectangle.
        const int64_t left = int64_t(area.left) + v->viewLeft, top = int64_t(area.top) + v->viewTop;
        const GxRect inner{static_cast<int32_t>(std::clamp<int64_t>(left, area.left, area.right)),
                           static_cast<int32_t>(std::clamp<int64_t>(top, area.top, area.bottom)),
                           static_cast<int32_t>(std::clamp<int64_t>(left + (int64_t(v->viewRight) - v->viewLeft), area.left, area.right)),
                           static_cast<int32_t>(std::clamp<int64_t>(top + (int64_t(v->viewBottom) - v->viewTop), area.top, area.bottom))};
        area = inner;
    }
    return area;
}

} // namespace

// Builds the record first and then fills it according to kind, so null means only that the record
// itself could not be allocated. Bad sizes, failed pixel memory or a missing texture still return
// a record, which the caller owns and passes to FreeImage.
GxImage3* GxLayer3D3D::CreateImage(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t kind, const char* textureName)
{
    GxImage3* image = new (std::nothrow) GxImage3();
    if (!image)
        return nullptr;
    image->renderer = m_renderer.get();
    image->kind = kind;
    if (kind == kGxImageMemory) {
        if (width <= 0 || height <= 0 || (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 32) ||
            int64_t(width) * height > kMaxImagePixels)
            return image; // an empty record: drawing with it does nothing
        image->width = width;
        image->height = height;
        image->bitsPerPixel = bitsPerPixel;
        // Rows are packed with no padding: 10 pixels at 16 bits take 20 bytes.
        image->pitch = static_cast<uint32_t>(width * bitsPerPixel / 8);
        image->pixels = NewPixels(static_cast<size_t>(image->pitch) * static_cast<size_t>(height));
        // The size goes back to zero so that the record never claims pixels it does not have.
        if (!image->pixels) {
            image->width = image->height = 0;
            image->pitch = 0;
            return image;
        }
        // Only 8-bit images have a palette, stored as 256 packed 16-bit colours so that a copy to
        // a 16-bit image is one lookup per pixel. It can be null after a failed allocation, which
        // is why its users test it.
        if (bitsPerPixel == 8)
            image->palette = new (std::nothrow) uint16_t[256]();
    } else if (kind == kGxImageTexture) {
        if (m_renderer && textureName)
            image->texture = m_renderer->GetEmptyTexture(textureName, 0, 0);
    }
    return image;
}

// Takes ownership of the record and deletes it, so the pointer is dead afterwards. A clipped view
// of a memory image holds a plain pointer into its pixels and must not be used after that image is
// freed.
bool GxLayer3D3D::FreeImage(GxImage3* image)
{
    if (!image)
        return true;
    image->Destroy();
    delete image;
    return true;
}

// The file name is looked at before the kind, so a JPEG name takes the first path whatever kind
// was asked for. A given reuse image stays the caller's even when null is returned, so the result
// should not overwrite the only pointer to it.
GxImage3* GxLayer3D3D::LoadImage(const char* fileName, int32_t kind, GxImage3* reuse)
{
    if (!fileName)
        return reuse;
    const std::string name = fileName;
    if (IsJpegName(name)) {
        DibPicture picture;
        if (!LoadJpegPicture(m_services, name, m_pixelMode != kPixelMode555, picture) || picture.bitsPerPixel != 16)
            return nullptr;
        // A zero size makes CreateImage return an empty memory record, to be given its size and
        // pixels once the new buffer exists.
        GxImage3* target = reuse ? reuse : CreateImage(0, 0, 0, kGxImageMemory, nullptr);
        if (!target)
            return nullptr;
        if (target->isView || target->kind != kGxImageMemory) {
            // Only a memory image can take new pixels; anything else keeps what it had.
            return target == reuse ? nullptr : (FreeImage(target), nullptr);
        }
        // The new buffer is obtained before the old one is released, so a reused image keeps its
        // picture if memory runs out.
        uint8_t* pixels = NewPixels(picture.pixels.size());
        if (!pixels) {
            if (target != reuse)
                FreeImage(target);
            return nullptr;
        }
        std::memcpy(pixels, picture.pixels.data(), picture.pixels.size());
        // Earlier views of this image still hold the old pointer and have to be made again with
        // MakeClipImage after a reload.
        delete[] target->pixels;
        target->pixels = pixels;
        target->width = picture.width;
        target->height = picture.height;
        target->bitsPerPixel = 16;
        target->pitch = static_cast<uint32_t>(picture.pitch);
        return target;
    }
    if (kind == kGxImageTexture) {
        std::string textureName = name;
        // Textures are asked for by name without the extension: "sky.bmp" becomes "sky". The
        // search is case-sensitive and cuts at the first match, so "sky.BMP" is passed on whole.
        const size_t dot = textureName.find(".bmp");
        if (dot != std::string::npos)
            textureName.resize(dot);
        GxImage3* image = CreateImage(0, 0, 0, kGxImageTexture, nullptr);
        if (image && m_renderer)
            image->texture = m_renderer->GetTexture(textureName.c_str(), 0);
        return image;
    }
    if (kind != kGxImageMemory)
        return reuse;

    DibPicture picture;
    if (!LoadBmpPicture(m_services, name, m_imagesFromArchive, m_pixelMode, picture))
        return nullptr;
    // A reused image keeps its own size, depth and buffer, and the picture is copied into its
    // view. The palette is replaced only if both sides are 8-bit, because the copied pixels would
    // otherwise not be indices into it.
    if (reuse) {
        PixelView view = reuse->View();
        CopyPictureInto(picture, view);
        if (picture.bitsPerPixel == 8 && reuse->bitsPerPixel == 8 && reuse->palette)
            std::copy(picture.palette.begin(), picture.palette.begin() + std::min<size_t>(picture.palette.size(), 256), reuse->palette);
        return reuse;
    }
    GxImage3* image = CreateImage(0, 0, 0, kGxImageMemory, nullptr);
    if (!image)
        return nullptr;
    image->width = picture.width;
    image->height = picture.height;
    if (picture.bitsPerPixel == 0 || picture.pixels.empty())
        return image; // a depth the loader does not decode: the size and no pixels
    image->pixels = NewPixels(picture.pixels.size());
    if (!image->pixels)
        return image;
    std::memcpy(image->pixels, picture.pixels.data(), picture.pixels.size());
    // Depth and pitch are set only once the pixels are in place, so a failed allocation above
    // returns a record with a size but no pixel buffer.
    image->bitsPerPixel = picture.bitsPerPixel;
    image->pitch = static_cast<uint32_t>(picture.pitch);
    if (picture.bitsPerPixel == 8) {
        image->palette = new (std::nothrow) uint16_t[256]();
        if (image->palette)
            std::copy(picture.palette.begin(), picture.palette.begin() + std::min<size_t>(picture.palette.size(), 256), image->palette);
    }
    return image;
}

bool GxLayer3D3D::DrawImageTo(GxImage3* source, int32_t sx, int32_t sy, GxImage3* destination, int32_t dx, int32_t dy, bool transparent)
{
    // Resolves a null source only to learn its size; DrawImage makes the same substitution for the
    // copy itself. The full size is passed even when sx or sy is not zero, and clipping cuts off
    // what lies past the edge.
    GxImage3* s = source ? source : m_screen;
    return DrawImage(source, sx, sy, s ? s->width : 0, s ? s->height : 0, destination, dx, dy, transparent, 1.0f);
}

bool GxLayer3D3D::DrawImageAt(GxImage3* source, int32_t x, int32_t y, bool transparent)
{
    GxImage3* s = source ? source : m_screen;
    return DrawImage(source, 0, 0, s ? s->width : 0, s ? s->height : 0, m_screen, x, y, transparent, 1.0f);
}

bool GxLayer3D3D::GrabScreen(GxImage3* image, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The area lands at the image's top left corner and is cut to the image's size. A null image
    // would be taken as the screen by DrawImage.
    return DrawImage(m_screen, x, y, width, height, image, 0, 0, false, 1.0f);
}

// Picks the route by kind: two screen images go to the device, a pair with no memory image is left
// alone, and the rest is copied here pixel for pixel. True does not mean that something was drawn,
// since clipped-away areas and unsupported depth pairs return it too.
bool GxLayer3D3D::DrawImage(GxImage3* source, int32_t sx, int32_t sy, int32_t w, int32_t h, GxImage3* destination, int32_t dx, int32_t dy,
                            bool transparent, float /*scale*/)
{
    GxImage3* src = source ? source : m_screen;
    GxImage3* dst = destination ? destination : m_screen;
    if (!src || !dst)
        return true;
    // The transparent flag is not passed on: the device route copies every pixel, including those
    // of the key colour.
    if (src->kind == kGxImageScreen && dst->kind == kGxImageScreen)
        return DrawSurfaceToSurface(src, sx, sy, w, h, dst, dx, dy);
    if (src->kind != kGxImageMemory && dst->kind != kGxImageMemory)
        return true;

    // Only images without pixels at hand are locked, and only those are unlocked at the end, so a
    // lock held by the caller survives. Comparing dst with src prevents a second lock on the same
    // image.
    const bool lockedSrc = src->pixels == nullptr && src->Lock();
    const bool lockedDst = dst != src && dst->pixels == nullptr && dst->Lock();
    // Views are taken after the locks because an image that needed one had no pixel pointer before
    // it.
    const PixelView sv = src->View(), dv = dst->View();
    if (ClipCopy(sx, sy, w, h, dx, dy, sv.width, sv.height, dv.width, dv.height)) {
        // Indices are copied as they are, without regard to either palette or to the key, so the
        // picture looks the same only if both palettes agree. memmove allows the two stretches of
        // a row to overlap when an image is copied onto itself.
        if (sv.bitsPerPixel == 8 && dv.bitsPerPixel == 8 && IsDrawableView(sv, 8) && IsDrawableView(dv, 8)) {
            for (int32_t y = 0; y < h; ++y)
                std::memmove(dv.bits + static_cast<size_t>(dy + y) * dv.pitch + dx, sv.bits + static_cast<size_t>(sy + y) * sv.pitch + sx,
                             static_cast<size_t>(w));
        } else if (sv.bitsPerPixel == 8 && dv.bitsPerPixel == 16 && sv.palette && IsDrawableView(sv, 8) && IsDrawableView(dv, 16)) {
            for (int32_t y = 0; y < h; ++y) {
                const uint8_t* s = sv.bits + static_cast<size_t>(sy + y) * sv.pitch + sx;
                uint16_t* d = Row16(dv, dy + y) + dx;
                // The opaque copy, the common one (a chart each frame), without the key test.
                if (!transparent) {
                    for (int32_t x = 0; x < w; ++x)
                        d[x] = sv.palette[s[x]];
                    continue;
                }
                for (int32_t x = 0; x < w; ++x) {
                    // The key is compared with the colour from the palette, not with the index, so
                    // every index that maps to the key colour is skipped.
                    const uint16_t value = sv.palette[s[x]];
                    if (value != m_colourKey)
                        d[x] = value;
                }
            }
        } else if (sv.bitsPerPixel == 16 && dv.bitsPerPixel == 16 && IsDrawableView(sv, 16) && IsDrawableView(dv, 16)) {
            for (int32_t y = 0; y < h; ++y) {
                const uint16_t* s = Row16(sv, sy + y) + sx;
                uint16_t* d = Row16(dv, dy + y) + dx;
                if (!transparent) {
                    std::memmove(d, s, static_cast<size_t>(w) * 2);
                    continue;
                }
                for (int32_t x = 0; x < w; ++x)
                    if (s[x] != m_colourKey)
                        d[x] = s[x];
            }
        }
    }
    if (lockedDst)
        dst->Unlock();
    if (lockedSrc)
        src->Unlock();
    return true;
}

// Copies a rectangle on the device, clipped to the destination view. After the unlocking step each
// return goes through finish, so that images the caller had locked are locked again on failure
// too.
bool GxLayer3D3D::DrawSurfaceToSurface(GxImage3* src, int32_t sx, int32_t sy, int32_t w, int32_t h, GxImage3* dst, int32_t dx, int32_t dy)
{
    // The device copies only between unlocked surfaces: unlock the images and the screens they
    // view, and lock them again afterwards (roots first, so that views find their pixels).
    std::vector<GxImage3*> relock;
    // Source and destination may share a parent, so an image already in the list is not unlocked
    // twice. One whose unlock fails is not listed and therefore not locked again.
    for (GxImage3* end : {src, dst})
        for (GxImage3* image : ViewChain(end))
            if (image->locked && std::find(relock.begin(), relock.end(), image) == relock.end() && image->Unlock())
                relock.push_back(image);
    auto finish = [&](bool result) {
        for (GxImage3* image : relock)
            image->Lock();
        return result;
    };
    if (!src->surface || !dst->surface)
        return finish(false);

    const SurfaceDesc sd = src->surface->GetDesc();
    const GxRect sa{0, 0, static_cast<int32_t>(sd.width), static_cast<int32_t>(sd.height)}, da = SurfaceArea(dst);
    // Clip to the destination area, and to the source surface as well so the copy never reads
    // outside it; in 64 bits, so that no argument overflows.
    auto clipAxis = [](int64_t& s, int64_t& d, int64_t& n, int64_t sLo, int64_t sHi, int64_t dLo, int64_t dHi) {
        // With a destination area from 100 to 300, d = 80, s = 5 and n = 50 become d = 100, s = 25
        // and n = 30: the 20 pixels left of the area are skipped on both sides.
        if (d < dLo) {
            s += dLo - d;
            n -= dLo - d;
            d = dLo;
        }
        // Raises d as well, so the destination limit met in the step above still holds.
        if (s < sLo) {
            d += sLo - s;
            n -= sLo - s;
            s = sLo;
        }
        n = std::min({n, dHi - d, sHi - s});
    };
    // The source rectangle is in the source surface's coordinates, whatever view names it.
    int64_t x0 = sx, y0 = sy, x1 = int64_t(dx) + da.left, y1 = int64_t(dy) + da.top;
    int64_t cw = w, ch = h;
    clipAxis(x0, x1, cw, 0, sa.right, da.left, da.right);
    clipAxis(y0, y1, ch, 0, sa.bottom, da.top, da.bottom);
    if (cw <= 0 || ch <= 0)
        return finish(false);
    sx = static_cast<int32_t>(x0);
    sy = static_cast<int32_t>(y0);
    dx = static_cast<int32_t>(x1);
    dy = static_cast<int32_t>(y1);
    w = static_cast<int32_t>(cw);
    h = static_cast<int32_t>(ch);
    // The right and bottom edges are exclusive: sx = 10 with w = 5 covers pixels 10 to 14. The
    // target is only a point, so the copy keeps its size.
    const Rect rect{sx, sy, sx + w, sy + h};
    const Point point{dx, dy};
    // A missing renderer or device is turned into E_FAIL and so reported in the same way as a
    // failed copy.
    const HRESULT r = m_renderer && m_renderer->Device() ? m_renderer->Device()->CopyRects(src->surface, &rect, 1, dst->surface, &point) : E_FAIL;
    if (r != D3D_OK) {
        ReportError("DrawImage CopyRects failed", r);
        return finish(false);
    }
    return finish(true);
}

// The view starts as a copy of the source record and then gets its own size, parent and position.
// It shares the source's pixels rather than copying them, so drawing into the view changes the
// source.
void GxLayer3D3D::MakeClipImage(GxImage3* source, GxImage3* view, int32_t x, int32_t y, int32_t w, int32_t h)
{
    GxImage3* src = source ? source : m_screen;
    if (!src || !view || view == src)
        return;
    *view = *src;
    view->isView = 1;
    // Clamping the origin while taking the far edge from the unclamped x trims the part outside: x
    // = -10 and w = 50 give cx = 0, right = 40 and a width of 40.
    const int32_t cx = std::clamp(x, 0, std::max(src->width, 0)), cy = std::clamp(y, 0, std::max(src->height, 0));
    const int64_t right = std::min<int64_t>(src->width, int64_t(x) + w);
    const int64_t bottom = std::min<int64_t>(src->height, int64_t(y) + h);
    view->width = static_cast<int32_t>(std::max<int64_t>(right - cx, 0));
    view->height = static_cast<int32_t>(std::max<int64_t>(bottom - cy, 0));
    const bool empty = view->width == 0 || view->height == 0;
    // Has to follow the record copy, which brought over the source's own parent. For a view of a
    // view this makes the nearer image the parent, as the walk in ViewChain expects.
    view->parent = src;
    if (src->kind == kGxImageScreen) {
        // The rectangle is in the source's coordinates; a lock finds the pixels through the
        // parent. Cut to the source, so no view reaches past what it views.
        view->viewLeft = cx;
        view->viewTop = cy;
        view->viewRight = cx + view->width;
        view->viewBottom = cy + view->height;
    }
    // Points straight at the view's first pixel: cx = 10, cy = 2 and a pitch of 640 at 16 bits
    // give 2 * 640 + 10 * 2 = 1300 bytes. The pitch stays that of the source, so a step down still
    // crosses the source's full row.
    if (src->pixels && !empty)
        view->pixels = src->pixels + static_cast<size_t>(cy) * src->pitch + static_cast<size_t>(cx) * (src->bitsPerPixel / 8);
    else
        view->pixels = empty ? nullptr : src->pixels;
}

// Paints one colour through an 8-bit mask whose bytes say how much of it each pixel receives. The
// colour must already be packed in the layer's pixel mode, since it is written to the image
// unchanged.
bool GxLayer3D3D::DrawMask(GxImage3* mask, int32_t sx, int32_t sy, GxImage3* destination, int32_t dx, int32_t dy, int32_t w, int32_t h,
                           bool blend, uint16_t colour)
{
    GxImage3* dst = destination ? destination : m_screen;
    if (!mask || !dst || mask->bitsPerPixel != 8)
        return true;
    // Each -1 is replaced on its own by the mask's full extent, and ClipCopy then trims it for a
    // start inside the mask. Other negative sizes draw nothing.
    if (w == -1)
        w = mask->width;
    if (h == -1)
        h = mask->height;
    const bool lockedMask = mask->pixels == nullptr && mask->Lock();
    const bool lockedDst = dst != mask && dst->pixels == nullptr && dst->Lock();
    const PixelView mv = mask->View(), dv = dst->View();
    // Masks are painted on 16-bit images only; anything else is left alone.
    if (IsDrawableView(mv, 8) && IsDrawableView(dv, 16) && ClipCopy(sx, sy, w, h, dx, dy, mv.width, mv.height, dv.width, dv.height)) {
        int32_t cr, cg, cb;
        Channels(colour, m_pixelMode, cr, cg, cb);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* m = mv.bits + static_cast<size_t>(sy + y) * mv.pitch + sx;
            uint16_t* d = Row16(dv, dy + y) + dx;
            for (int32_t x = 0; x < w; ++x) {
                const int32_t u = m[x];
                // Without blending the mask is a yes-or-no test: a value of 63 leaves the pixel
                // alone, 64 paints it fully.
                if (!blend) {
                    if (u >= 64)
                        d[x] = colour;
                    continue;
                }
                if (u == 0)
                    continue;
                // Full coverage is written directly because the formula below falls just short of
                // it: 248 * 255 >> 8 is 247, which packs to 30 instead of 31.
                if (u == 255) {
                    d[x] = colour;
                    continue;
                }
                int32_t pr, pg, pb;
                Channels(d[x], m_pixelMode, pr, pg, pb);
                // Weights the colour by u and the old pixel by 255 - u, with the shift by 8 in
                // place of a division by 255. At u = 128, a channel of 248 over 0 gives 31744 >> 8
                // = 124.
                d[x] = Pack((cr * u + pr * (255 - u)) >> 8, (cg * u + pg * (255 - u)) >> 8, (cb * u + pb * (255 - u)) >> 8, m_pixelMode);
            }
        }
    }
    if (lockedDst)
        dst->Unlock();
    if (lockedMask)
        mask->Unlock();
    return true;
}

// Writes four bytes per entry in the order blue, green, red, zero, so the caller's buffer must
// hold 1024 bytes. With no palette the buffer is left untouched.
void GxLayer3D3D::GetPalette(GxImage3* image, uint8_t* entries)
{
    if (!image || !image->palette || !entries)
        return;
    for (int32_t i = 0; i < 256; ++i) {
        const uint16_t e = image->palette[i];
        uint8_t* out = entries + 4 * i;
        out[0] = static_cast<uint8_t>((e & 0x1F) << 3);
        if (m_pixelMode == kPixelMode565) {
            out[1] = static_cast<uint8_t>((e >> 3) & 0xFC);
            out[2] = static_cast<uint8_t>((e >> 8) & 0xF8);
        } else {
            out[1] = static_cast<uint8_t>((e >> 2) & 0xF8);
            out[2] = static_cast<uint8_t>((e >> 7) & 0xF8);
        }
        out[3] = 0;
    }
}

void GxLayer3D3D::SetPalette(GxImage3* image, const uint8_t* entries, int32_t count)
{
    if (!image || !image->palette || !entries)
        return;
    // A count outside 1 to 256 means the whole palette, so zero also reads 1024 bytes from
    // entries. With a smaller valid count the remaining colours keep their values.
    if (count <= 0 || count > 256)
        count = 256;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = entries + 4 * i;
        // Takes the byte order GetPalette writes and puts red in the lowest byte for PackColor:
        // bytes 0x10, 0x20, 0x30 become 0x102030. The fourth byte is ignored.
        const uint32_t c = uint32_t(e[2]) | (uint32_t(e[1]) << 8) | (uint32_t(e[0]) << 16);
        image->palette[i] = PackColor(c, m_pixelMode);
    }
}

bool GxLayer3D3D::StretchImage(GxImage3* source, GxImage3* destination)
{
    if (!source || !destination || m_pixelMode == kPixelMode32)
        return false;
    // Nothing is locked here, so both images must already have their pixels at hand; otherwise the
    // views are not drawable and the result is false.
    const PixelView sv = source->View(), dv = destination->View();
    if (!IsDrawableView(sv, 16) || !IsDrawableView(dv, 16) || sv.width <= 0 || sv.height <= 0 || dv.width <= 0 || dv.height <= 0)
        return false;
    // Source pixels per destination pixel: stretching 100 columns to 200 gives 0.5, so column 3
    // reads position 1.5, halfway between source columns 1 and 2.
    const double rx = static_cast<double>(sv.width) / dv.width, ry = static_cast<double>(sv.height) / dv.height;
    for (int32_t y = 0; y < dv.height; ++y) {
        const double fyPos = y * ry;
        const int32_t yi = std::min(static_cast<int32_t>(fyPos), sv.height - 1);
        const double fy = fyPos - yi;
        // On the last row the lower neighbour is the row itself, which repeats the edge instead of
        // reading past the image; xn does the same for the last column.
        const int32_t yn = yi + 1 < sv.height ? yi + 1 : yi;
        uint16_t* d = Row16(dv, y);
        const uint16_t* r0 = Row16(sv, yi);
        const uint16_t* r1 = Row16(sv, yn);
        for (int32_t x = 0; x < dv.width; ++x) {
            const double fxPos = x * rx;
            const int32_t xi = std::min(static_cast<int32_t>(fxPos), sv.width - 1);
            const double fx = fxPos - xi;
            const int32_t xn = xi + 1 < sv.width ? xi + 1 : xi;
            const uint16_t p = r0[xi], pr = r0[xn], pd = r1[xi], pdr = r1[xn];
            // Blending the key with a real colour would give a third colour that no longer matches
            // the key and would show as a fringe in a transparent copy. The nearest source pixel
            // is therefore taken unmixed.
            const bool keyed = m_pixelMode == kPixelMode565 ? (p == m_colourKey || pr == m_colourKey || pd == m_colourKey) : p == m_colourKey;
            if (keyed) {
                d[x] = p;
                continue;
            }
            int32_t c[4][3];
            Channels(p, m_pixelMode, c[0][0], c[0][1], c[0][2]);
            Channels(pr, m_pixelMode, c[1][0], c[1][1], c[1][2]);
            Channels(pd, m_pixelMode, c[2][0], c[2][1], c[2][2]);
            Channels(pdr, m_pixelMode, c[3][0], c[3][1], c[3][2]);
            // The four weights add up to 1, so each mixed channel stays within the range of its
            // inputs and fits what Pack accepts. At fx = 0.5 and fy = 0 the two upper pixels count
            // half each and the lower ones not at all.
            const double w0 = (1 - fx) * (1 - fy), w1 = fx * (1 - fy), w2 = (1 - fx) * fy, w3 = fx * fy;
            int32_t out[3];
            for (int ch = 0; ch < 3; ++ch)
                out[ch] = static_cast<int32_t>(c[0][ch] * w0 + c[1][ch] * w1 + c[2][ch] * w2 + c[3][ch] * w3);
            d[x] = Pack(out[0], out[1], out[2], m_pixelMode);
        }
    }
    return true;
}
