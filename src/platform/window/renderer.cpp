#include "platform/window/renderer.hpp"

#include <algorithm>

namespace ormit::platform {

namespace {

void read_back(const std::vector<std::uint32_t>& argb, WindowPixels& out)
{
    out.pixels.clear();
    out.pixels.reserve(argb.size());
    for (const std::uint32_t pixel : argb)
        out.pixels.push_back(Rgb { static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
            static_cast<std::uint8_t>(pixel) });
}

std::vector<std::uint32_t> argb_pixels(int width, int height)
{
    return std::vector<std::uint32_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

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
    SDL_ConvertPixels(surface.w, surface.h, surface.format->format, surface.pixels, surface.pitch,
        SDL_PIXELFORMAT_ARGB8888, argb.data(), out.width * 4);
    read_back(argb, out);
}

constexpr SDL_Rect sdl_rect(const Rect& rect) { return SDL_Rect { rect.x, rect.y, rect.width, rect.height }; }

} // namespace

WindowRenderer::WindowRenderer(WindowSession& session, DisplayShape shape, bool crt)
    : m_session(session)
    , m_shape(shape)
    , m_crt(crt)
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
    m_drawn_surface = nullptr;
}

void WindowRenderer::drop_texture()
{
    if (m_texture != nullptr)
        SDL_DestroyTexture(m_texture);
    m_texture = nullptr;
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

Rect WindowRenderer::shown_rect() const
{
    const WindowSize size = output_size();
    return picture_rect(size.width, size.height, m_shape);
}

void WindowRenderer::draw(const Picture& picture, bool whole, WindowPixels* out)
{
    // A window made larger than the desktop (by another program: the window
    // manager keeps to the largest size set) is brought back before SDL
    // makes anything of its size.
    if (!m_session.within_desktop())
        return;
    const Rect rect = shown_rect();
    const Rect changed = m_crt ? m_crt_look.update(picture, rect.width, rect.height)
                               : m_stretch.update(picture, rect.width, rect.height);
    if (m_session.renderer() != nullptr)
        draw_with_renderer(rect, changed, out);
    else
        draw_into_surface(rect, changed, whole, out);
}

void WindowRenderer::update_texture(const Rect& rect, const Rect& changed)
{
    const std::uint32_t* pixels = this->pixels().data();
    if (m_texture != nullptr && m_texture_width == rect.width && m_texture_height == rect.height) {
        if (changed.width > 0) {
            const SDL_Rect area = sdl_rect(changed);
            SDL_UpdateTexture(m_texture, &area, &pixels[static_cast<std::size_t>(changed.y * rect.width + changed.x)],
                rect.width * 4);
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
    SDL_Renderer* renderer = m_session.renderer();
    update_texture(rect, changed);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const SDL_Rect target = sdl_rect(rect);
    if (m_texture != nullptr)
        SDL_RenderCopy(renderer, m_texture, nullptr, &target);
    if (out != nullptr)
        read_renderer(renderer, *out);
    SDL_RenderPresent(renderer);
}

// The surface keeps what was drawn into it, so only the changed rectangle is
// drawn and sent, unless the window was resized or uncovered.
void WindowRenderer::draw_into_surface(const Rect& rect, const Rect& changed, bool whole, WindowPixels* out)
{
    SDL_Surface* surface = SDL_GetWindowSurface(m_session.window());
    if (surface == nullptr)
        return;
    whole = whole || surface != m_drawn_surface || rect != m_drawn_rect;
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(pixels().data()), rect.width,
        rect.height, 32, rect.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (picture != nullptr) {
        SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
        if (whole)
            send_whole(*surface, *picture, rect);
        else if (changed.width > 0)
            send_changed(*surface, *picture, rect, changed);
        SDL_FreeSurface(picture);
    }
    m_drawn_surface = surface;
    m_drawn_rect = rect;
    if (out != nullptr)
        read_surface(*surface, *out);
}

void WindowRenderer::send_whole(SDL_Surface& surface, SDL_Surface& picture, const Rect& rect)
{
    SDL_FillRect(&surface, nullptr, SDL_MapRGB(surface.format, 0, 0, 0));
    SDL_Rect target = sdl_rect(rect);
    SDL_BlitSurface(&picture, nullptr, &surface, &target);
    SDL_UpdateWindowSurface(m_session.window());
}

void WindowRenderer::send_changed(SDL_Surface& surface, SDL_Surface& picture, const Rect& rect, const Rect& changed)
{
    SDL_Rect from = sdl_rect(changed);
    SDL_Rect target { rect.x + changed.x, rect.y + changed.y, changed.width, changed.height };
    SDL_BlitSurface(&picture, &from, &surface, &target);
    SDL_UpdateWindowSurfaceRects(m_session.window(), &target, 1);
}

} // namespace ormit::platform
