// The window back end under SDL's dummy video driver: no desktop is needed,
// events are pushed into SDL's queue and the rendered frame is read back.
#ifdef ORMIT_WINDOW

#include "platform/window/window.hpp"

#include "demo/demo.hpp"
#include "platform/window/keys.hpp"
#include "support/fake_platform.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

namespace ormit::platform {
namespace {

constexpr Rgb black { 0, 0, 0 };

WindowSettings settings(int width, int height, DisplayShape shape = DisplayShape::FourThree)
{
    WindowSettings settings;
    settings.shape = shape;
    settings.size = WindowSize { width, height };
    return settings;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("SDL_VIDEODRIVER", "dummy", 1); }
};

// Drawing is checked both ways: into the window's own surface (what the back
// end does without a graphics processor) and through SDL's renderer.
class WindowDrawingTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (GetParam())
            ::setenv("SDL_RENDER_DRIVER", "software", 1);
        else
            ::unsetenv("SDL_RENDER_DRIVER");
    }
    void TearDown() override { ::unsetenv("SDL_RENDER_DRIVER"); }
};

// A four-colour picture with no black in it, in blocks whose edges the
// smooth stretch blends.
void draw_pattern(Screen& screen)
{
    screen.set_screen_mode(1, 0);
    screen.set_colours(0, 0, {});
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            screen.plot_pixel(x, y, static_cast<ColourIndex>(1 + (x / 8 + y / 5) % 3));
}

// An 80-column text screen of full blocks in changing colours.
void fill_text(Screen& screen)
{
    for (int row = 1; row <= text_rows; ++row)
        for (int column = 1; column <= 80; ++column)
            screen.set_cell(row, column, TextCell { 0xDB, static_cast<std::uint8_t>(1 + (row + column) % 15) });
}

Rgb at(const WindowFrontend::Frame& frame, int x, int y)
{
    return frame.pixels[static_cast<std::size_t>(y * frame.width + x)];
}

// Black outside rect; inside, the centre of each dot's area shows the dot's colour.
void expect_shown(const WindowFrontend::Frame& frame, const Picture& picture, Rect rect)
{
    int bar_pixels_lit = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if ((x < rect.x || x >= rect.x + rect.width || y < rect.y || y >= rect.y + rect.height)
                && at(frame, x, y) != black)
                ++bar_pixels_lit;
    EXPECT_EQ(bar_pixels_lit, 0);
    int wrong = 0;
    for (int dy = 0; dy < picture.height; ++dy) {
        for (int dx = 0; dx < picture.width; ++dx) {
            const int x = rect.x + (2 * dx + 1) * rect.width / (2 * picture.width);
            const int y = rect.y + (2 * dy + 1) * rect.height / (2 * picture.height);
            const Rgb expected = picture.palette[picture.indices[static_cast<std::size_t>(dy * picture.width + dx)]];
            if (at(frame, x, y) != expected && wrong++ < 5)
                ADD_FAILURE() << "dot " << dx << "," << dy << " at " << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0);
}

struct ShapeCase {
    const char* what;
    int width;
    int height;
    DisplayShape shape;
    bool text;
    Rect rect;
};

TEST_P(WindowDrawingTest, ShowsThePictureAtTheDisplaysShapeBetweenBlackBars)
{
    const ShapeCase cases[] = {
        { "4:3 window, no bars", 640, 480, DisplayShape::FourThree, false, { 0, 0, 640, 480 } },
        { "wide window, bars left and right", 800, 480, DisplayShape::FourThree, false, { 80, 0, 640, 480 } },
        { "tall window, bars above and below", 640, 600, DisplayShape::FourThree, false, { 0, 60, 640, 480 } },
        { "square pixels", 640, 400, DisplayShape::Square, false, { 0, 0, 640, 400 } },
        { "square pixels in a window of another shape", 700, 500, DisplayShape::Square, false, { 0, 31, 700, 438 } },
        { "the text screen fills the same area", 640, 480, DisplayShape::FourThree, true, { 0, 0, 640, 480 } },
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FakePlatform fake(StartupDisplay { AdapterMode::Text80, {} });
        Screen screen(fake);
        if (c.text)
            fill_text(screen);
        else
            draw_pattern(screen);
        WindowFrontend frontend(settings(c.width, c.height, c.shape));
        frontend.present(screen);
        const WindowFrontend::Frame frame = frontend.capture();
        ASSERT_EQ(frame.width, c.width);
        ASSERT_EQ(frame.height, c.height);
        expect_shown(frame, picture_of(screen), c.rect);
    }
}

TEST_P(WindowDrawingTest, ThePictureFollowsTheWindowWhenItIsResized)
{
    testing::FakePlatform fake;
    Screen screen(fake);
    draw_pattern(screen);
    WindowFrontend frontend(settings(640, 480));
    frontend.present(screen);
    SDL_SetWindowSize(SDL_GetWindowFromID(frontend.window_id()), 1000, 600);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    frontend.poll();
    const WindowFrontend::Frame frame = frontend.capture();
    ASSERT_EQ(frame.width, 1000);
    expect_shown(frame, picture_of(screen), Rect { 100, 0, 800, 600 });
}

TEST(SharpStretchTest, RedrawingOnlyWhatChangedGivesTheSameAsDrawingAnew)
{
    // Random boxes of colour, one after another, against a fresh stretch of
    // the same picture; the rectangle reported holds every changed pixel.
    struct Size {
        int dots_width;
        int width;
        int height;
    };
    const Size sizes[] = { { 320, 640, 480 }, { 320, 1000, 750 }, { 640, 800, 600 }, { 640, 200, 150 } };
    std::mt19937 random(7);
    for (const Size size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.dots_width << " dots into " << size.width << "x" << size.height);
        Picture picture { size.dots_width, 200,
            std::vector<std::uint8_t>(static_cast<std::size_t>(size.dots_width * 200)),
            { cga_rgb[0], cga_rgb[2], cga_rgb[4], cga_rgb[6] } };
        SharpStretch kept;
        kept.update(picture, size.width, size.height);
        for (int round = 0; round < 30; ++round) {
            const std::vector<std::uint32_t> before = kept.pixels();
            const int x0 = static_cast<int>(random() % static_cast<unsigned>(size.dots_width));
            const int y0 = static_cast<int>(random() % 200);
            const int x1 = std::min(size.dots_width - 1, x0 + static_cast<int>(random() % 40));
            const int y1 = std::min(199, y0 + static_cast<int>(random() % 40));
            const auto colour = static_cast<std::uint8_t>(random() % 4);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    picture.indices[static_cast<std::size_t>(y * size.dots_width + x)] = colour;
            const Rect changed = kept.update(picture, size.width, size.height);
            SharpStretch fresh;
            fresh.update(picture, size.width, size.height);
            ASSERT_EQ(kept.pixels(), fresh.pixels()) << "round " << round;
            for (int y = 0; y < size.height; ++y) {
                for (int x = 0; x < size.width; ++x) {
                    const auto at = static_cast<std::size_t>(y * size.width + x);
                    const bool inside = x >= changed.x && x < changed.x + changed.width && y >= changed.y
                        && y < changed.y + changed.height;
                    ASSERT_TRUE(inside || before[at] == kept.pixels()[at]) << "pixel " << x << "," << y;
                }
            }
        }
    }
}

// Checks the window against the screen when the still picture is finished,
// then closes the window. Should the picture never come, the window is
// closed at the next prompt.
class CloseAtThePicture final : public Watcher {
public:
    explicit CloseAtThePicture(WindowFrontend& frontend)
        : m_frontend(frontend)
    {
    }
    void pause_begins(const Screen&, long pause, EmulatedUs) override { m_at_still = pause == 1; }
    void presented(const Screen& screen, EmulatedUs) override
    {
        if (!m_at_still)
            return;
        m_at_still = false;
        checked = true;
        expect_shown(m_frontend.capture(), picture_of(screen), Rect { 80, 0, 640, 480 });
        close();
    }
    void key_awaited(const Screen& screen, EmulatedUs) override
    {
        if (screen.is_graphics())
            close();
    }
    bool checked = false;

private:
    static void close()
    {
        SDL_Event event {};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    }
    WindowFrontend& m_frontend;
    bool m_at_still = false;
};

SDL_Event key_down(SDL_Keycode code, Uint16 mod = KMOD_NONE)
{
    SDL_Event event {};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = code;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event text_input(const char* utf8)
{
    SDL_Event event {};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", utf8);
    return event;
}

TEST_P(WindowDrawingTest, ReturnStartsTheDemonstrationAndClosingTheWindowEndsItWithStatusZero)
{
    WindowFrontend frontend(settings(800, 480));
    SDL_Event ret = key_down(SDLK_RETURN);
    SDL_PushEvent(&ret);
    Host host(frontend, PaceSettings { 0.0, {} });
    CloseAtThePicture closer(frontend);
    host.watch(closer);
    Screen screen(host);
    demo::Demo demo(screen);
    const int status = frontend.exit_status(demo.run());
    EXPECT_TRUE(closer.checked);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(screen.is_graphics()); // the start-up text mode is back
}

struct KeyCase {
    const char* what;
    std::vector<SDL_Event> events;
    std::vector<Key> keys;
};

TEST_F(WindowTest, TurnsTypingIntoTheKeyboardQueue)
{
    const KeyCase cases[] = {
        { "a letter comes as text", { text_input("a") }, { char_key('a') } },
        { "Cyrillic letters in code page 866", { text_input("Дё") }, { char_key(0x84), char_key(0xF1) } },
        { "characters code page 866 lacks are left out", { text_input("€") }, {} },
        { "the key event of a letter adds nothing", { key_down(SDLK_a) }, {} },
        { "Return, either Enter", { key_down(SDLK_RETURN), key_down(SDLK_KP_ENTER) }, { char_key(13), char_key(13) } },
        { "Backspace, Tab, Esc", { key_down(SDLK_BACKSPACE), key_down(SDLK_TAB), key_down(SDLK_ESCAPE) },
            { char_key(8), char_key(9), char_key(27) } },
        { "Ctrl+H and Ctrl+M", { key_down(SDLK_h, KMOD_LCTRL), key_down(SDLK_m, KMOD_RCTRL) },
            { char_key(8), char_key(13) } },
        { "keys without a character", { key_down(SDLK_LEFT), key_down(SDLK_F1), key_down(SDLK_DELETE) },
            { code_key(KeyCode::Left), code_key(KeyCode::F1), code_key(KeyCode::Delete) } },
        { "hot keys stay out of the queue", { key_down(SDLK_F11), key_down(SDLK_RETURN, KMOD_LALT) }, {} },
    };
    testing::FakePlatform fake;
    Screen screen(fake);
    WindowFrontend frontend(settings(320, 240));
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (SDL_Event event : c.events)
            SDL_PushEvent(&event);
        SDL_Event end = text_input("~");
        SDL_PushEvent(&end);
        std::vector<Key> keys;
        for (std::optional<Key> key = frontend.wait_key(screen); key && *key != char_key('~');
             key = frontend.wait_key(screen))
            keys.push_back(*key);
        EXPECT_EQ(keys, c.keys);
    }
}

TEST_F(WindowTest, KeysGivenAtStartAreTypedFirst)
{
    WindowSettings given = settings(320, 240);
    given.keys = { char_key('N'), char_key(13) };
    WindowFrontend frontend(given);
    SDL_Event typed = text_input("x");
    SDL_PushEvent(&typed);
    testing::FakePlatform fake;
    Screen screen(fake);
    EXPECT_EQ(frontend.wait_key(screen), char_key('N'));
    EXPECT_EQ(frontend.wait_key(screen), char_key(13));
    EXPECT_EQ(frontend.wait_key(screen), char_key('x'));
}

TEST_F(WindowTest, F11AndAltEnterSwitchFullScreenOnAndOff)
{
    testing::FakePlatform fake;
    Screen screen(fake);
    WindowFrontend frontend(settings(320, 240));
    SDL_Window* window = SDL_GetWindowFromID(frontend.window_id());
    const auto full_screen = [&](SDL_Event event) {
        SDL_PushEvent(&event);
        SDL_Event end = text_input("~");
        SDL_PushEvent(&end);
        frontend.wait_key(screen);
        return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    };
    EXPECT_TRUE(full_screen(key_down(SDLK_F11)));
    EXPECT_FALSE(full_screen(key_down(SDLK_RETURN, KMOD_RALT)));
}

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
};

PngImage read_png(const std::string& path)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    PngImage out;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return out;
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(static_cast<std::size_t>(out.width * out.height));
    png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr);
    return out;
}

TEST_F(WindowTest, F12WritesTheScreenAsSeenIntoTheCurrentFolder)
{
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("ormit-window-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);

    testing::FakePlatform fake;
    Screen screen(fake);
    draw_pattern(screen);
    {
        WindowFrontend frontend(settings(800, 480));
        frontend.present(screen);
        SDL_Event f12 = key_down(SDLK_F12);
        SDL_PushEvent(&f12);
        SDL_Event end = text_input("~");
        SDL_PushEvent(&end);
        frontend.wait_key(screen);
    }
    std::filesystem::current_path(before);

    std::vector<std::filesystem::path> shots;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        shots.push_back(entry.path());
    ASSERT_EQ(shots.size(), 1U);
    EXPECT_EQ(shots[0].filename().string().rfind("ormit-demo-", 0), 0U);
    EXPECT_EQ(shots[0].extension(), ".png");
    // The picture without the bars, 4:3, every dot in its colour.
    const PngImage shot = read_png(shots[0].string());
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    const Picture picture = picture_of(screen);
    for (int dy = 0; dy < 200; ++dy)
        for (int dx = 0; dx < 320; ++dx)
            ASSERT_EQ(shot.pixels[static_cast<std::size_t>((dy * 12 / 5 + 1) * 640 + dx * 2)],
                picture.palette[picture.indices[static_cast<std::size_t>(dy * 320 + dx)]])
                << dx << "," << dy;
    std::filesystem::remove_all(folder);
}

TEST_F(WindowTest, AnInterruptEndsTheProgramWithStatus130)
{
    testing::FakePlatform fake;
    Screen screen(fake);
    WindowFrontend frontend(settings(320, 240));
    EXPECT_TRUE(frontend.poll());
    std::raise(SIGINT);
    EXPECT_FALSE(frontend.poll());
    EXPECT_EQ(frontend.wait_key(screen), std::nullopt);
    EXPECT_EQ(frontend.exit_status(0), 130);
}

INSTANTIATE_TEST_SUITE_P(Drawing, WindowDrawingTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& drawing) { return drawing.param ? "Renderer" : "Surface"; });

} // namespace
} // namespace ormit::platform

#endif
