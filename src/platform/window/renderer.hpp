#pragma once
// The window's drawing: a picture of dots, stretched sharply to the largest
// rectangle of the display's shape that fits the window, centred between
// black bars, goes to a texture of SDL's renderer, or straight into the
// window's own surface where there is no renderer. Only what changed is
// sent again. The picture tube's look, when chosen, is drawn by CrtLook in
// place of the sharp stretch.

#include "platform/window/crt.hpp"
#include "platform/window/session.hpp"
#include "platform/window/stretch.hpp"

#include <vector>

namespace ormit::platform {

// The window's inside as it is drawn, row by row.
struct WindowPixels {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
};

class WindowRenderer {
public:
    WindowRenderer(WindowSession& session, DisplayShape shape, bool crt = false);
    ~WindowRenderer();
    WindowRenderer(const WindowRenderer&) = delete;
    WindowRenderer& operator=(const WindowRenderer&) = delete;

    // The rectangle the picture takes in the window now.
    Rect shown_rect() const;
    // Draws picture; whole when the window lost what it showed (it was
    // resized or uncovered). With out, reads the drawing back before it
    // goes to the screen.
    void draw(const Picture& picture, bool whole, WindowPixels* out = nullptr);
    // The renderer's textures are gone (its device was reset), or the
    // window is about to close.
    void drop_texture();
    // Draws with the picture tube's look or without it from the next draw on.
    void set_crt(bool crt);
    bool crt() const { return m_crt; }

private:
    WindowSize output_size() const;
    // The pixels to send: the stretched picture, or its picture tube look.
    const std::vector<std::uint32_t>& pixels() const { return m_crt ? m_crt_look.pixels() : m_stretch.pixels(); }
    void draw_with_renderer(const Rect& rect, const Rect& changed, WindowPixels* out);
    void update_texture(const Rect& rect, const Rect& changed);
    void draw_into_surface(const Rect& rect, const Rect& changed, bool whole, WindowPixels* out);
    void send_whole(SDL_Surface& surface, SDL_Surface& picture, const Rect& rect);
    void send_changed(SDL_Surface& surface, SDL_Surface& picture, const Rect& rect, const Rect& changed);

    WindowSession& m_session;
    DisplayShape m_shape;
    SharpStretch m_stretch;
    bool m_crt;
    CrtLook m_crt_look;
    SDL_Texture* m_texture = nullptr; // the picture at its shown size
    int m_texture_width = 0;
    int m_texture_height = 0;
    // Without a renderer: the surface and the rectangle drawn last.
    const SDL_Surface* m_drawn_surface = nullptr;
    Rect m_drawn_rect;
};

} // namespace ormit::platform
