/*
 * Brings a picture to the window by one of four paths, chosen anew at each draw: stretched by
 * SDL's renderer, stretched by the processor into a texture, drawn straight into the window's
 * surface, or drawn apart and copied into that surface. A path that cannot run reports false
 * before it has shown anything, and draw goes on to the next. To send only what changed, the class
 * remembers the dots sent last, the texture sizes, and the surface and rectangle drawn last;
 * whatever discards a texture or a look must also make that memory stale, or old pixels stay on
 * the screen.
 */
#include "platform/window/renderer.hpp"

#include <algorithm>
#include <cstring>

namespace ormit::platform {

namespace {

// Alpha is dropped: 0xFF123456 becomes red 0x12, green 0x34, blue 0x56. Clearing keeps the
// vector's memory, so reading back repeatedly at one size need not allocate again.
void read_back(const std::vector<std::uint32_t>& argb, WindowPixels& out)
{
    out.pixels.clear();
    out.pixels.reserve(argb.size());
    for (const std::uint32_t pixel : argb)
        out.pixels.push_back(Rgb { static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
            static_cast<std::uint8_t>(pixel) });
}

// Both sides are widened before they are multiplied, so the product is not formed in int.
std::vector<std::uint32_t> argb_pixels(int width, int height)
{
    return std::vector<std::uint32_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

// Reads the current render target, so it has to run before SDL_RenderPresent, after which the back
// buffer's content is no longer defined.
void read_renderer(SDL_Renderer* renderer, WindowPixels& out)
{
    SDL_GetRendererOutputSize(renderer, &out.width, &out.height);
    std::vector<std::uint32_t> argb = argb_pixels(out.width, out.height);
    SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, argb.data(), out.width * 4);
    read_back(argb, out);
}

void read_surface(const SDL_Surface& surface, WindowPixels& out)
{
    out.width = surface.w;
    out.height = surface.h;
    std::vector<std::uint32_t> argb = argb_pixels(out.width, out.height);
    // The surface may have any pixel format and padded rows, hence the conversion with its own
    // pitch; the result is packed at four bytes a pixel.
    SDL_ConvertPixels(surface.w, surface.h, surface.format->format, surface.pixels, surface.pitch,
        SDL_PIXELFORMAT_ARGB8888, argb.data(), out.width * 4);
    read_back(argb, out);
}

constexpr SDL_Rect sdl_rect(const Rect& rect) { return SDL_Rect { rect.x, rect.y, rect.width, rect.height }; }

// Whether renderer can stretch the picture: it draws into textures, and not
// on the processor. SDL's own software renderer would stretch the whole
// window on the processor at every change (where SharpStretch redraws only
// the changed part), and its smooth filter rounds differently.
bool stretches_well(SDL_Renderer* renderer)
{
    // A null renderer gives false, which sends the drawing to the processor's stretch.
    SDL_RendererInfo info {};
    return renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0
        && (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0 && (info.flags & SDL_RENDERER_SOFTWARE) == 0;
}

std::uint32_t argb(Rgb colour)
{
    return 0xFF000000U | (std::uint32_t { colour.r } << 16) | (std::uint32_t { colour.g } << 8) | colour.b;
}

// Whether format keeps a pixel as the stretch makes it: four bytes, red,
// green and blue where ARGB8888 has them, the fourth byte unused or opaque
// alpha (which the stretch always sets).
bool keeps_argb(const SDL_PixelFormat& format)
{
    return format.BytesPerPixel == 4 && format.Rmask == 0x00FF0000U && format.Gmask == 0x0000FF00U
        && format.Bmask == 0x000000FFU && (format.Amask == 0 || format.Amask == 0xFF000000U);
}

} // namespace

// Both corners are worked out in the coordinates of pixels. With from.x = 10, width 50, x = -5 and
// a surface 40 wide, left is max(10, 0, 15) = 15 and right is at most 10 + 40 + 5 = 55, which land
// on the surface's columns 0 and 40.
void copy_to_surface(
    const std::uint32_t* pixels, int width, int height, const Rect& from, SDL_Surface& surface, int x, int y)
{
    // The area, clipped to the pixels and to the surface as SDL's blit would.
    int left = std::max({ from.x, 0, from.x - x });
    int top = std::max({ from.y, 0, from.y - y });
    const int right = std::min({ from.x + from.width, width, from.x + surface.w - x });
    const int bottom = std::min({ from.y + from.height, height, from.y + surface.h - y });
    if (left >= right || top >= bottom)
        return;
    if (!keeps_argb(*surface.format)) {
        // The temporary surface borrows the pixels without copying them: the blit only reads them,
        // which is why the const_cast does no harm, and freeing the surface leaves them alone.
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint32_t*>(pixels), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (picture == nullptr)
            return;
        // A surface with alpha blends by default; without this the blit would mix the pixels with
        // what the surface already holds.
        SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
        SDL_Rect area { left, top, right - left, bottom - top };
        SDL_Rect target { x + left - from.x, y + top - from.y, area.w, area.h };
        SDL_BlitSurface(picture, &area, &surface, &target);
        SDL_FreeSurface(picture);
        return;
    }
    if (SDL_MUSTLOCK(&surface) && SDL_LockSurface(&surface) != 0)
        return;
    const auto row_bytes = static_cast<std::size_t>(right - left) * 4;
    auto* target = static_cast<std::uint8_t*>(surface.pixels);
    for (int row = top; row < bottom; ++row) {
        const std::size_t at
            = static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(left);
        // The source rows are packed at width pixels, while the surface's rows are pitch bytes
        // apart, which can be more than its width times four; so each row is placed and copied on
        // its own.
        std::uint8_t* to = target + static_cast<std::ptrdiff_t>(y + row - from.y) * surface.pitch
            + static_cast<std::ptrdiff_t>(x + left - from.x) * 4;
        std::memcpy(to, &pixels[at], row_bytes);
    }
    if (SDL_MUSTLOCK(&surface))
        SDL_UnlockSurface(&surface);
}

// Whether the renderer stretches well is asked once, here. The session is held by reference and
// must outlive this object, whose destructor still destroys textures.
WindowRenderer::WindowRenderer(WindowSession& session, DisplayShape shape, bool crt, ScaleMode scale_mode)
    : m_session(session)
    , m_shape(shape)
    , m_scale_mode(scale_mode)
    , m_crt(crt)
    , m_renderer_stretches(stretches_well(session.renderer()))
{
}

WindowRenderer::~WindowRenderer() { drop_texture(); }

// The look not drawn lately is behind: everything is sent again.
void WindowRenderer::set_crt(bool crt)
{
    if (crt == m_crt)
        return;
    m_crt = crt;
    m_crt_look = CrtLook {};
    m_stretch = SharpStretch {};
    drop_texture();
    // A null pointer never equals the window's surface, so the next draw into the surface is a
    // whole one.
    m_drawn_surface = nullptr;
}

// Can be called repeatedly, since each pointer is set to null once its texture is gone. The sent
// dots are forgotten as well: a new texture starts without them, and comparing with the old ones
// would skip rows it needs.
void WindowRenderer::drop_texture()
{
    for (SDL_Texture** texture : { &m_texture, &m_dots_texture, &m_enlarged_texture }) {
        if (*texture != nullptr)
            SDL_DestroyTexture(*texture);
        *texture = nullptr;
    }
    m_sent_dots = Picture {};
}

bool WindowRenderer::stretches_on_renderer() const
{
    // The tube look only suspends the renderer's stretch; m_renderer_stretches keeps its value, so
    // switching the look off brings the stretch back unless it has failed before.
    return m_renderer_stretches && !m_crt && m_session.renderer() != nullptr;
}

// The window's drawable size, never beyond largest_window, so what is drawn
// for it stays bounded.
WindowSize WindowRenderer::output_size() const
{
    WindowSize size;
    if (m_session.renderer() != nullptr)
        SDL_GetRendererOutputSize(m_session.renderer(), &size.width, &size.height);
    else
        SDL_GetWindowSizeInPixels(m_session.window(), &size.width, &size.height);
    return WindowSize { std::min(size.width, largest_window.width), std::min(size.height, largest_window.height) };
}

// Worked out afresh at each call, so it follows a resized window without being told.
Rect WindowRenderer::shown_rect() const
{
    const WindowSize size = output_size();
    return picture_rect(size.width, size.height, m_shape, m_scale_mode);
}

void WindowRenderer::draw(const Picture& picture, bool whole, WindowPixels* out)
{
    // A window made larger than the desktop (by another program: the window
    // manager keeps to the largest size set) is brought back before SDL
    // makes anything of its size.
    if (!m_session.within_desktop())
        return;
    const Rect rect = shown_rect();
    if (stretches_on_renderer()) {
        if (draw_stretched_by_renderer(picture, rect, out))
            return;
        // The textures could not be made: the processor stretches from now on.
        drop_texture();
        m_renderer_stretches = false;
    }
    // When this returns false it has not yet called m_stretch.update, so the update below still
    // finds all the changes.
    if (m_session.renderer() == nullptr && !m_crt && draw_straight_into_surface(picture, rect, whole, out))
        return;
    // The changed rectangle is relative to the picture's corner, not the window's; the callees add
    // rect.x and rect.y where they need window coordinates.
    const Rect changed = m_crt ? m_crt_look.update(picture, rect.width, rect.height)
                               : m_stretch.update(picture, rect.width, rect.height);
    if (m_session.renderer() != nullptr)
        draw_with_renderer(rect, changed, out);
    else
        draw_into_surface(rect, changed, whole, out);
}

// A texture of the right size gets only the changed areas. Any other case makes a new one and
// fills it completely, whatever changed says; if it cannot be made, the pointer stays null and the
// next draw tries again.
void WindowRenderer::update_texture(const Rect& rect, const Rect& changed)
{
    const std::uint32_t* pixels = this->pixels().data();
    if (m_texture != nullptr && m_texture_width == rect.width && m_texture_height == rect.height) {
        if (changed.width > 0) {
            for (const Rect& area : changed_areas(changed)) {
                const SDL_Rect target = sdl_rect(area);
                // The pointer goes to the area's first pixel and the pitch stays that of a full
                // row: at a width of 640, an area at 8, 2 starts at pixel 2 * 640 + 8 = 1288, with
                // 2560 bytes from row to row.
                SDL_UpdateTexture(m_texture, &target, &pixels[static_cast<std::size_t>(area.y * rect.width + area.x)],
                    rect.width * 4);
            }
        }
        return;
    }
    drop_texture();
    m_texture = SDL_CreateTexture(
        m_session.renderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, rect.width, rect.height);
    m_texture_width = rect.width;
    m_texture_height = rect.height;
    if (m_texture != nullptr)
        SDL_UpdateTexture(m_texture, nullptr, pixels, rect.width * 4);
}

void WindowRenderer::draw_with_renderer(const Rect& rect, const Rect& changed, WindowPixels* out)
{
    update_texture(rect, changed);
    show(m_texture, rect, out);
}

// Clears and copies the full texture every time, even when no dot changed, because the back buffer
// cannot be relied on after a present. The clear also paints the black bars around rect.
void WindowRenderer::show(SDL_Texture* texture, const Rect& rect, WindowPixels* out)
{
    SDL_Renderer* renderer = m_session.renderer();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const SDL_Rect target = sdl_rect(rect);
    if (texture != nullptr)
        SDL_RenderCopy(renderer, texture, nullptr, &target);
    if (out != nullptr)
        read_renderer(renderer, *out);
    SDL_RenderPresent(renderer);
}

// The order matters: the textures must exist at the right sizes before dots are sent, and the
// enlarged one must be up to date before it is shown.
bool WindowRenderer::draw_stretched_by_renderer(const Picture& picture, const Rect& rect, WindowPixels* out)
{
    if (!make_stretch_textures(picture, rect))
        return false;
    send_changed_dots(picture);
    show(m_enlarged_texture, rect, out);
    return true;
}

namespace {

// Gives a texture with both modes set or null, never one half set up. Blending is off so that a
// copy replaces the pixels beneath it.
SDL_Texture* texture_for_stretch(SDL_Renderer* renderer, int access, int width, int height, SDL_ScaleMode scale_mode)
{
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, access, width, height);
    if (texture != nullptr
        && (SDL_SetTextureScaleMode(texture, scale_mode) != 0
            || SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE) != 0)) {
        SDL_DestroyTexture(texture);
        return nullptr;
    }
    return texture;
}

} // namespace

// The texture of dots is copied into the enlarged one at whole factors
// (nearest), which is drawn to the shown rectangle smoothly (linear): the
// same taps as SharpStretch's, where the blending is the renderer's.
bool WindowRenderer::make_stretch_textures(const Picture& picture, const Rect& rect)
{
    SDL_Renderer* renderer = m_session.renderer();
    // The size of the dots texture is known from m_sent_dots, which send_changed_dots fills in. A
    // picture of another size drops the enlarged texture too, so the block below makes it again.
    if (m_dots_texture == nullptr || m_sent_dots.width != picture.width || m_sent_dots.height != picture.height) {
        drop_texture();
        m_dots_texture = texture_for_stretch(
            renderer, SDL_TEXTUREACCESS_STREAMING, picture.width, picture.height, SDL_ScaleModeNearest);
    }
    // For 640 dots across and a whole factor of 2 the enlarged texture is 1280 wide; the linear
    // copy in show covers the rest of the way to rect.
    const int width = picture.width * whole_factor(rect.width, picture.width);
    const int height = picture.height * whole_factor(rect.height, picture.height);
    if (m_enlarged_texture == nullptr || m_enlarged_width != width || m_enlarged_height != height) {
        if (m_enlarged_texture != nullptr)
            SDL_DestroyTexture(m_enlarged_texture);
        m_enlarged_texture
            = texture_for_stretch(renderer, SDL_TEXTUREACCESS_TARGET, width, height, SDL_ScaleModeLinear);
        m_enlarged_width = width;
        m_enlarged_height = height;
        m_sent_dots.indices.clear(); // everything is enlarged again
    }
    return m_dots_texture != nullptr && m_enlarged_texture != nullptr;
}

// Needs the textures from make_stretch_textures, which also sees to it that dots kept from an
// earlier picture have this one's width and height. Each dot is one byte, an index into the
// palette, so a row is compared as width bytes.
void WindowRenderer::send_changed_dots(const Picture& picture)
{
    // A new palette changes the colour of dots whose indices stay the same, so every row is sent
    // then.
    const bool all = m_sent_dots.indices.size() != picture.indices.size() || m_sent_dots.palette != picture.palette;
    const auto row_bytes = static_cast<std::size_t>(picture.width);
    // These start values mean that no row differs. The rows sent form one band from the first that
    // differs to the last, with the unchanged ones between: if rows 3 and 9 differ, the band is 3
    // to 9, seven rows.
    int first = picture.height;
    int last = -1;
    for (int y = 0; y < picture.height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * row_bytes;
        if (all || std::memcmp(&picture.indices[at], &m_sent_dots.indices[at], row_bytes) != 0) {
            first = std::min(first, y);
            last = y;
        }
    }
    if (last < 0)
        return;
    // All 256 entries exist, so an index beyond the palette's end reads zero rather than past the
    // array.
    std::uint32_t colours[256] {};
    for (std::size_t i = 0; i < picture.palette.size() && i < 256; ++i)
        colours[i] = argb(picture.palette[i]);
    const std::size_t begin = static_cast<std::size_t>(first) * row_bytes;
    const std::size_t end = static_cast<std::size_t>(last + 1) * row_bytes;
    m_dot_row_pixels.resize(end - begin);
    for (std::size_t i = begin; i < end; ++i)
        m_dot_row_pixels[i - begin] = colours[picture.indices[i]];
    const SDL_Rect band { 0, first, picture.width, last - first + 1 };
    SDL_UpdateTexture(m_dots_texture, &band, m_dot_row_pixels.data(), picture.width * 4);
    const int across = m_enlarged_width / picture.width;
    const int down = m_enlarged_height / picture.height;
    // With a factor of 2 down, the band of rows 3 to 9 fills rows 6 to 19 of the enlarged texture,
    // which keeps the others from earlier draws.
    const SDL_Rect enlarged { 0, first * down, picture.width * across, band.h * down };
    SDL_Renderer* renderer = m_session.renderer();
    SDL_SetRenderTarget(renderer, m_enlarged_texture);
    SDL_RenderCopy(renderer, m_dots_texture, &band, &enlarged);
    // The target must go back to the window, or show would clear and draw into the enlarged
    // texture.
    SDL_SetRenderTarget(renderer, nullptr);
    // Noted only after the band went out, so that m_sent_dots describes what the textures hold;
    // the next comparison rests on that.
    m_sent_dots.width = picture.width;
    m_sent_dots.height = picture.height;
    m_sent_dots.indices = picture.indices;
    m_sent_dots.palette = picture.palette;
}

// The surface keeps what was drawn into it, so only the changed rectangle is
// drawn and sent, unless the window was resized or uncovered.
void WindowRenderer::draw_into_surface(const Rect& rect, const Rect& changed, bool whole, WindowPixels* out)
{
    // SDL owns this surface and may replace it when the window changes size, so it is asked for at
    // each draw and never freed here.
    SDL_Surface* surface = SDL_GetWindowSurface(m_session.window());
    if (surface == nullptr)
        return;
    whole = whole || surface != m_drawn_surface || rect != m_drawn_rect;
    if (whole)
        send_whole(*surface, rect);
    else if (changed.width > 0)
        send_changed(*surface, rect, changed);
    m_drawn_surface = surface;
    m_drawn_rect = rect;
    if (out != nullptr)
        read_surface(*surface, *out);
}

// Where the window's surface keeps pixels as the stretch makes them, the
// stretch draws straight into it: nothing is copied. False when it cannot.
bool WindowRenderer::draw_straight_into_surface(const Picture& picture, const Rect& rect, bool whole, WindowPixels* out)
{
    SDL_Surface* surface = SDL_GetWindowSurface(m_session.window());
    // The stretch gets a bare pointer and a stride in pixels, with no bounds: the pitch has to
    // divide by four, and the rectangle has to lie wholly inside the surface, since nothing clips
    // it.
    if (surface == nullptr || !keeps_argb(*surface->format) || SDL_MUSTLOCK(surface) || surface->pitch % 4 != 0
        || rect.x < 0 || rect.y < 0 || rect.right() > surface->w || rect.bottom() > surface->h)
        return false;
    // Passed on to update as well, because the black fill wipes the picture and then even
    // unchanged dots have to be drawn again.
    whole = whole || surface != m_drawn_surface || rect != m_drawn_rect;
    if (whole)
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    const std::ptrdiff_t stride = surface->pitch / 4;
    // With a pitch of 5120 bytes the stride is 1280 pixels; a rectangle at 160, 40 then begins at
    // pixel 1280 * 40 + 160 = 51360.
    const SharpStretch::Target target { static_cast<std::uint32_t*>(surface->pixels) + stride * rect.y + rect.x,
        stride };
    const Rect changed = m_stretch.update(picture, rect.width, rect.height, target, whole);
    if (whole) {
        SDL_UpdateWindowSurface(m_session.window());
    } else if (!changed.empty()) {
        send_areas(rect, m_stretch.changed_areas());
    }
    m_drawn_surface = surface;
    m_drawn_rect = rect;
    if (out != nullptr)
        read_surface(*surface, *out);
    return true;
}

// The black fill comes first, as it covers the full surface; it removes what an earlier rectangle
// left in the bars.
void WindowRenderer::send_whole(SDL_Surface& surface, const Rect& rect)
{
    SDL_FillRect(&surface, nullptr, SDL_MapRGB(surface.format, 0, 0, 0));
    copy_to_surface(
        pixels().data(), rect.width, rect.height, Rect { 0, 0, rect.width, rect.height }, surface, rect.x, rect.y);
    SDL_UpdateWindowSurface(m_session.window());
}

void WindowRenderer::send_changed(SDL_Surface& surface, const Rect& rect, const Rect& changed)
{
    const std::vector<Rect>& areas = changed_areas(changed);
    for (const Rect& area : areas)
        copy_to_surface(pixels().data(), rect.width, rect.height, area, surface, rect.x + area.x, rect.y + area.y);
    send_areas(rect, areas);
}

// Shifts the areas from the picture's corner to the window's and hands them over in a single call.
// The pixels must already be in the surface. m_targets is a member so that its memory is reused
// from draw to draw.
void WindowRenderer::send_areas(const Rect& rect, const std::vector<Rect>& areas)
{
    m_targets.clear();
    for (const Rect& area : areas)
        m_targets.push_back(SDL_Rect { rect.x + area.x, rect.y + area.y, area.width, area.height });
    SDL_UpdateWindowSurfaceRects(m_session.window(), m_targets.data(), static_cast<int>(m_targets.size()));
}

// The list belongs to m_stretch or to m_one_area, so the reference is good only until the next
// update or call. An empty rectangle gives an empty list under the tube look.
const std::vector<Rect>& WindowRenderer::changed_areas(const Rect& changed)
{
    if (!m_crt)
        return m_stretch.changed_areas();
    m_one_area.assign(changed.empty() ? 0 : 1, changed);
    return m_one_area;
}

} // namespace ormit::platform
