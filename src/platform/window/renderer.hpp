#pragma once
// The window's drawing: a picture of dots, stretched sharply to the largest
// rectangle of the display's shape that fits the window (or its largest
// whole multiple), centred between black bars. Where SDL's renderer can draw
// into textures, it does the stretch itself: the changed rows of dots go to
// a texture of dots, which it enlarges by the whole factors (nearest) into a
// second texture and draws that smoothly (linear) to the shown rectangle, so
// the processor touches only the changed dots. Elsewhere, and for the
// picture tube's look, the processor stretches the picture and sends the
// changed part to a texture at the shown size, or straight into the
// window's own surface where there is no renderer (row by row where the
// surface keeps pixels as the stretch makes them). The picture tube's look,
// when chosen, is drawn by CrtLook in place of the sharp stretch.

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

// Copies the area from of pixels (width by height, ARGB8888, row by row) to
// surface with its corner at x, y, clipped as SDL's blit clips: a row at a
// time where the surface keeps pixels the same way, else through the blit.
void copy_to_surface(
    const std::uint32_t* pixels, int width, int height, const Rect& from, SDL_Surface& surface, int x, int y);

class WindowRenderer {
public:
    WindowRenderer(
        WindowSession& session, DisplayShape shape, bool crt = false, ScaleMode scale_mode = ScaleMode::Sharp);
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
    // Whether the renderer stretches the picture (else the processor does).
    bool stretches_on_renderer() const;

private:
    WindowSize output_size() const;
    // The pixels to send: the stretched picture, or its picture tube look.
    const std::vector<std::uint32_t>& pixels() const { return m_crt ? m_crt_look.pixels() : m_stretch.pixels(); }
    void draw_with_renderer(const Rect& rect, const Rect& changed, WindowPixels* out);
    // The renderer's stretch; false when its textures cannot be made.
    bool draw_stretched_by_renderer(const Picture& picture, const Rect& rect, WindowPixels* out);
    bool make_stretch_textures(const Picture& picture, const Rect& rect);
    // Sends the rows of picture that differ from the ones sent last to the
    // texture of dots and enlarges them into the enlarged one.
    void send_changed_dots(const Picture& picture);
    void show(SDL_Texture* texture, const Rect& rect, WindowPixels* out);
    void update_texture(const Rect& rect, const Rect& changed);
    void draw_into_surface(const Rect& rect, const Rect& changed, bool whole, WindowPixels* out);
    void send_whole(SDL_Surface& surface, const Rect& rect);
    void send_changed(SDL_Surface& surface, const Rect& rect, const Rect& changed);
    // Tells the window which areas of the picture at rect its surface has new.
    void send_areas(const Rect& rect, const std::vector<Rect>& areas);
    bool draw_straight_into_surface(const Picture& picture, const Rect& rect, bool whole, WindowPixels* out);
    // The areas drawn again, changed around them all: the sharp stretch's
    // own, or that one rectangle.
    const std::vector<Rect>& changed_areas(const Rect& changed);

    WindowSession& m_session;
    DisplayShape m_shape;
    ScaleMode m_scale_mode;
    SharpStretch m_stretch;
    std::vector<Rect> m_one_area;
    std::vector<SDL_Rect> m_targets;
    bool m_crt;
    CrtLook m_crt_look;
    // The renderer's stretch: the dots as sent, the texture of dots and the
    // texture enlarged by the whole factors; false once it failed, and the
    // processor stretches from then on.
    bool m_renderer_stretches = false;
    Picture m_sent_dots;
    std::vector<std::uint32_t> m_dot_row_pixels;
    SDL_Texture* m_dots_texture = nullptr;
    SDL_Texture* m_enlarged_texture = nullptr;
    int m_enlarged_width = 0;
    int m_enlarged_height = 0;
    SDL_Texture* m_texture = nullptr; // the picture at its shown size
    int m_texture_width = 0;
    int m_texture_height = 0;
    // Without a renderer: the surface and the rectangle drawn last.
    const SDL_Surface* m_drawn_surface = nullptr;
    Rect m_drawn_rect;
};

} // namespace ormit::platform
