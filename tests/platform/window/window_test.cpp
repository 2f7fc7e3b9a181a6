// The window back end under SDL's dummy video driver: no desktop is needed,
// events are pushed into SDL's queue and the drawn window is read back.

#include "platform/window/window.hpp"

#include "demo/demo.hpp"
#include "fixture.hpp"
#include "platform/backend.hpp"
#include "platform/error.hpp"
#include "platform/font.hpp"
#include "platform/record/record.hpp"
#include "platform/record_playback.hpp"
#include "platform/shots.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>

namespace ormit::platform {
namespace {

using namespace window_testing;

// Everything but the size keeps its default, including the 4:3 shape that the expected rectangles
// below rely on.
WindowSettings settings(int width, int height)
{
    WindowSettings settings;
    settings.size = WindowSize { width, height };
    return settings;
}

// For tests that need to run only once. The driver has to be chosen before a frontend opens the
// window, so it is set here and each test makes its own frontend.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("SDL_VIDEODRIVER", "dummy", 1); }
};

// For tests that must hold for both ways of drawing; each of them runs twice.
class WindowRunTest : public DrawingTest {};

// Takes the event by value so that temporaries can be passed, as SDL asks for a pointer to a
// changeable event. SDL copies it into its queue.
void push(SDL_Event event) { SDL_PushEvent(&event); }

SDL_Event key_down(SDL_Keycode code, Uint16 mod = KMOD_NONE)
{
    SDL_Event event {};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = code;
    event.key.keysym.mod = mod;
    return event;
}

// Text too long for the event's fixed array is cut to fit and still ends in a zero.
SDL_Event text_input(const char* utf8)
{
    SDL_Event event {};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", utf8);
    return event;
}

// Empties the queue, oldest entry first, so a second call returns only what has arrived since.
std::vector<Key> taken(KeyQueue& keys)
{
    std::vector<Key> out;
    while (const auto entry = keys.take())
        out.push_back(entry->key);
    return out;
}

// Checks the window against the frame when the still picture is finished,
// then closes the window. Should the picture never come, the window is
// closed at the next prompt.
class CloseAtThePicture final : public Watcher {
public:
    explicit CloseAtThePicture(WindowFrontend& frontend)
        : m_frontend(frontend)
    {
    }
    // Any other pause clears the mark again, so only a frame presented after the first pause
    // begins can be checked.
    void pause_begins(const Frame&, long pause, EmulatedUs) override { m_at_still = pause == 1; }
    void presented(const Frame& frame, EmulatedUs) override
    {
        if (!m_at_still)
            return;
        // Cleared before the check, so the picture is checked once even if it is presented again.
        m_at_still = false;
        checked = true;
        // The rectangle belongs to a window of 800x480: 640 wide for 4:3, with 80 left on each
        // side. It has to change together with the size the test opens.
        expect_shown(m_frontend.capture(frame), frame.dots, Rect { 80, 0, 640, 480 });
        push(SDL_Event { SDL_QUIT });
    }
    void key_awaited(const Frame& frame, EmulatedUs) override
    {
        // The prompt in text mode comes before the demonstration and is answered by the Return
        // pushed by the test; closing there would end the run before the picture.
        if (frame.graphics)
            push(SDL_Event { SDL_QUIT });
    }
    // Tells a run that reached the picture from one ended by the fallback in key_awaited, which
    // also gives status 0.
    bool checked = false;

private:
    WindowFrontend& m_frontend;
    bool m_at_still = false;
};

TEST_P(WindowRunTest, ReturnStartsTheDemonstrationAndClosingTheWindowEndsItWithStatusZero)
{
    WindowFrontend frontend(settings(800, 480));
    // Pushed before the run starts, so it is already waiting when the demonstration first asks for
    // a key.
    push(key_down(SDLK_RETURN));
    Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} });
    CloseAtThePicture closer(frontend);
    host.watch(closer);
    Screen screen(host);
    demo::Demo demo(screen);
    const int status = frontend.exit_status(demo.run());
    EXPECT_TRUE(closer.checked);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(screen.is_graphics()); // the start-up text mode is back
}

TEST_F(WindowTest, TypingGoesIntoTheKeyboardQueueAfterTheScriptedKeys)
{
    WindowFrontend frontend(settings(320, 240));
    const Frame none;
    // The scripted N is in the queue from the start, so it must come out before anything typed.
    KeyQueue keys({ char_key('N') });
    // Six events give five entries from two characters of text and three keys: the key event for A
    // adds nothing, as its character comes as text, and F11 is a hot key. Ctrl+H gives 8.
    for (const SDL_Event& event : { text_input("Дa"), key_down(SDLK_a), key_down(SDLK_RETURN), key_down(SDLK_F11),
             key_down(SDLK_h, KMOD_LCTRL), key_down(SDLK_LEFT) })
        push(event);
    EXPECT_EQ(frontend.pump(keys, Wait::ForInput, none), Input::Open);
    EXPECT_EQ(taken(keys),
        (std::vector<Key> {
            char_key('N'), char_key(0x84), char_key('a'), char_key(13), char_key(8), code_key(KeyCode::Left) }));
}

// A clock that goes on only when the test moves it.
class SetClock final : public Clock {
public:
    RealUs now_us() const override { return m_now_us; }
    void sleep_until(RealUs when) override { m_now_us = std::max(m_now_us, when); }
    void advance(std::chrono::milliseconds by) { m_now_us += std::chrono::microseconds(by).count(); }

private:
    RealUs m_now_us = 1'000'000;
};

TEST_F(WindowTest, WithoutWaitingEventsAreLookedAtOnlyEveryFewMilliseconds)
{
    SetClock clock;
    WindowFrontend frontend(settings(320, 240), &clock);
    const Frame none;
    KeyQueue keys;
    push(text_input("a"));
    frontend.pump(keys, Wait::ForInput, none);
    push(text_input("b"));
    frontend.pump(keys, Wait::No, none);
    EXPECT_EQ(taken(keys), (std::vector<Key> { char_key('a') }));
    clock.advance(std::chrono::milliseconds(20));
    frontend.pump(keys, Wait::No, none);
    EXPECT_EQ(taken(keys), (std::vector<Key> { char_key('b') }));
}

// Controls that note what the keys asked of them.
class NotedControls final : public Controls {
public:
    void toggle_pause() override { now.paused = !now.paused; }
    void step_speed(int by) override
    {
        steps.push_back(by);
        // Doubling and halving keep the factors exact, so the titles below can be worked out: two
        // steps up from 1 give 4, one down gives 2.
        now.speed_factor *= by > 0 ? 2.0 : 0.5;
    }
    State state() const override { return now; }
    // The frontend reads this through state() for the title, so a change made by a key shows in
    // the same pump.
    State now;
    std::vector<int> steps;
};

TEST_F(WindowTest, PauseAndTheSpeedKeysReachTheControlsAloneAndTheTitleShowsThem)
{
    WindowFrontend frontend(settings(320, 240));
    SDL_Window* window = SDL_GetWindowFromID(frontend.window_id());
    NotedControls controls;
    // The frontend keeps this pointer and calls through it during pump.
    frontend.set_controls(&controls);
    const Frame none;
    // Pushes all the events before pumping once, so a key event and the text that belongs to it
    // are handled in the same pass, and returns what was typed.
    const auto press = [&](std::initializer_list<SDL_Event> events) {
        for (const SDL_Event& event : events)
            push(event);
        KeyQueue keys;
        frontend.pump(keys, Wait::ForInput, none);
        return taken(keys);
    };
    EXPECT_EQ(press({ key_down(SDLK_PAUSE) }), std::vector<Key> {});
    EXPECT_STREQ(SDL_GetWindowTitle(window), "ormit-demo \u2014 paused");
    // Ctrl with = (or +) and -: the characters the desktop gives for them are not typed.
    EXPECT_EQ(press({ key_down(SDLK_EQUALS, KMOD_LCTRL), text_input("="), key_down(SDLK_KP_PLUS, KMOD_RCTRL),
                  text_input("+"), text_input("a") }),
        std::vector<Key> { char_key('a') });
    // Two steps up have made the factor 4, and the pause from before still stands, so the title
    // shows both.
    EXPECT_STREQ(SDL_GetWindowTitle(window), "ormit-demo \u2014 4\u00D7 \u2014 paused");
    // Ctrl+P works like the Pause key and here ends the pause, while Ctrl and minus halves 4 to 2.
    // Nothing is typed.
    EXPECT_EQ(press({ key_down(SDLK_p, KMOD_LCTRL), key_down(SDLK_MINUS, KMOD_LCTRL), text_input("-") }),
        std::vector<Key> {});
    EXPECT_STREQ(SDL_GetWindowTitle(window), "ormit-demo \u2014 2\u00D7");
    EXPECT_EQ(controls.steps, (std::vector<int> { 1, 1, -1 }));
    // Without Ctrl, + and - are typed as ever.
    EXPECT_EQ(press({ key_down(SDLK_MINUS), text_input("-") }), std::vector<Key> { char_key('-') });
    // The controls were declared after the frontend and so are destroyed first; the frontend must
    // let go of them before that.
    frontend.set_controls(nullptr);
}

// Handed to the timer's callback: the id goes in and the title comes out. It is written on SDL's
// timer thread and read by the test only after the run has ended.
struct PausedWindow {
    Uint32 id = 0;
    std::string title;
};

Uint32 press_pause(Uint32, void* paused)
{
    // The title as it stands while the run is paused (the window's thread
    // waits for events meanwhile).
    auto* window = static_cast<PausedWindow*>(paused);
    window->title = SDL_GetWindowTitle(SDL_GetWindowFromID(window->id));
    push(key_down(SDLK_PAUSE));
    // Zero tells SDL not to call the timer again, so Pause is pressed just once more.
    return 0;
}

// How long the run stays paused: an SDL timer presses Pause again this long
// after it is armed.
constexpr Uint32 paused_ms = 300;

// Presses Pause when the still picture is finished and arms the timer that
// presses it again. Notes the emulated and real times of the first two
// pauses of the animation, and closes the window at the second. The first
// real time is taken before the timer is armed, so the two are at least the
// timer's time apart, less the millisecond it may round away.
class PauseAtTheStill final : public Watcher {
public:
    explicit PauseAtTheStill(Uint32 window_id) { paused.id = window_id; }
    void pause_begins(const Frame&, long pause, EmulatedUs at) override
    {
        if (pause <= 2) {
            emulated.push_back(at);
            real.push_back(std::chrono::steady_clock::now());
        }
        if (pause == 1) {
            push(key_down(SDLK_PAUSE));
            SDL_AddTimer(paused_ms, press_pause, &paused);
            SDL_Delay(20); // the events are looked at before the next pause
        }
        if (pause == 2)
            push(SDL_Event { SDL_QUIT });
    }
    std::vector<EmulatedUs> emulated;
    std::vector<std::chrono::steady_clock::time_point> real;
    PausedWindow paused;
};

TEST_F(WindowTest, WhilePausedTheEmulatedClockStandsStill)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0);
    WindowFrontend frontend(settings(320, 240));
    push(key_down(SDLK_RETURN));
    Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} });
    PauseAtTheStill watcher(frontend.window_id());
    host.watch(watcher);
    Screen screen(host);
    demo::Demo demo(screen);
    EXPECT_EQ(frontend.exit_status(demo.run()), 0);
    ASSERT_EQ(watcher.emulated.size(), 2U);
    // The first frame cost what it costs without a pause, though it took
    // the pause's real time.
    EXPECT_EQ(watcher.emulated[1] - watcher.emulated[0], 513'704U - 418'004U);
    EXPECT_GE(watcher.real[1] - watcher.real[0], std::chrono::milliseconds(paused_ms - 1));
    EXPECT_EQ(watcher.paused.title, "ormit-demo \u2014 max \u2014 paused");
    EXPECT_FALSE(host.state().paused);
    SDL_QuitSubSystem(SDL_INIT_TIMER);
}

// The picture tube's look fills the picture's rectangle, between black bars.
void expect_crt_shown(const WindowPixels& shown, const Picture& dots, const Rect& rect)
{
    CrtLook crt;
    crt.update(dots, rect.width, rect.height);
    int wrong = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            const bool inside = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
            const std::uint32_t pixel
                = inside ? crt.pixels()[static_cast<std::size_t>((y - rect.y) * rect.width + x - rect.x)] : 0xFF000000U;
            const Rgb expected { static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                static_cast<std::uint8_t>(pixel) };
            wrong += pixel_at(shown, x, y) != expected ? 1 : 0;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_P(WindowRunTest, TheCrtLookIsDrawnInTheWindow)
{
    ScreenFixture f;
    draw_pattern(f.screen);
    const Frame frame = frame_of(f.screen, cp866_font());
    for (const WindowSize size : { WindowSize { 960, 720 }, WindowSize { 700, 480 } }) {
        WindowSettings given = settings(size.width, size.height);
        given.crt = true;
        WindowFrontend frontend(given);
        expect_crt_shown(frontend.capture(frame), frame.dots, picture_rect(size.width, size.height, given.shape));
    }
}

TEST_P(WindowRunTest, AltMAndAltCSwitchTheMonitorAndTheCrtLookAndTheTitleSaysWhich)
{
    ScreenFixture f;
    draw_pattern(f.screen);
    const Frame frame = frame_of(f.screen, cp866_font());
    WindowFrontend frontend(settings(640, 480));
    SDL_Window* window = SDL_GetWindowFromID(frontend.window_id());
    const auto press = [&](SDL_Keycode code, const char* text) {
        push(key_down(code, KMOD_LALT));
        push(text_input(text));
        KeyQueue keys;
        frontend.pump(keys, Wait::ForInput, frame);
        EXPECT_TRUE(keys.empty()); // the letter is not typed
        return std::string(SDL_GetWindowTitle(window));
    };
    const Rect whole { 0, 0, 640, 480 };
    struct Step {
        Monitor monitor;
        const char* title;
    };
    const Step steps[] = {
        { Monitor::Green, "ormit-demo \u2014 monitor: green" },
        { Monitor::Amber, "ormit-demo \u2014 monitor: amber" },
        { Monitor::White, "ormit-demo \u2014 monitor: white" },
        { Monitor::Colour, "ormit-demo \u2014 monitor: colour" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.title);
        EXPECT_EQ(press(SDLK_m, "m"), step.title);
        Picture in_look = frame.dots;
        for (std::size_t i = 0; i < in_look.palette.size(); ++i)
            in_look.palette[i] = look_palette(MonitorLook { step.monitor })[frame.colour_numbers[i]];
        expect_shown(frontend.capture(frame), in_look, whole);
    }
    EXPECT_EQ(press(SDLK_c, "c"), "ormit-demo \u2014 picture tube");
    expect_crt_shown(frontend.capture(frame), frame.dots, whole);
    EXPECT_EQ(press(SDLK_c, "c"), "ormit-demo \u2014 sharp picture");
    expect_shown(frontend.capture(frame), frame.dots, whole);
}

TEST_F(WindowTest, F11AndAltEnterSwitchFullScreenOnAndOff)
{
    WindowFrontend frontend(settings(320, 240));
    SDL_Window* window = SDL_GetWindowFromID(frontend.window_id());
    const Frame none;
    // Sends one key and reports the window's state after it. It also checks that the hot key left
    // nothing in the keyboard queue for the program to read.
    const auto full_screen = [&](SDL_Event event) {
        push(event);
        KeyQueue keys;
        frontend.pump(keys, Wait::ForInput, none);
        EXPECT_TRUE(keys.empty());
        // SDL's desktop flag includes the bit for plain full screen, so the test is true for
        // either kind.
        return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    };
    EXPECT_TRUE(full_screen(key_down(SDLK_F11)));
    // Alt+Enter undoes what F11 did, so both keys switch the same state.
    EXPECT_FALSE(full_screen(key_down(SDLK_RETURN, KMOD_RALT)));
}

// F1 shows the keys in a box over the picture's middle and takes them
// away again; the key never reaches the program.
TEST_F(WindowTest, F1ShowsTheKeysOverThePictureAndHidesThem)
{
    ScreenFixture f;
    draw_pattern(f.screen);
    const Frame frame = frame_of(f.screen, cp866_font());
    WindowFrontend frontend(settings(640, 480));
    frontend.present(frame);
    KeyQueue keys;
    const auto after_f1 = [&] {
        push(key_down(SDLK_F1));
        frontend.pump(keys, Wait::ForInput, frame);
        return frontend.capture(frame);
    };
    const WindowPixels help = after_f1();
    int white = 0;
    int outside_the_picture = 0;
    for (const Rgb& pixel : help.pixels) {
        white += pixel == Rgb { 0xFF, 0xFF, 0xFF } ? 1 : 0;
        outside_the_picture
            += std::find(frame.dots.palette.begin(), frame.dots.palette.end(), pixel) == frame.dots.palette.end() ? 1
                                                                                                                  : 0;
    }
    // The pattern has no white: the letters are the help's, in a box over
    // the middle, the picture's top and bottom rows left as they are.
    const auto in_picture = [&](int x, int y) {
        const Rgb pixel = pixel_at(help, x, y);
        return std::find(frame.dots.palette.begin(), frame.dots.palette.end(), pixel) != frame.dots.palette.end();
    };
    EXPECT_GT(white, 1000);
    EXPECT_GT(outside_the_picture, 640 * 480 / 3);
    EXPECT_FALSE(in_picture(320, 240));
    EXPECT_TRUE(in_picture(320, 10));
    EXPECT_TRUE(in_picture(320, 470));
    expect_shown(after_f1(), frame.dots, picture_rect(640, 480, DisplayShape::FourThree));
    EXPECT_TRUE(keys.empty());
}

// The mouse pointer, as SDL shows it: hidden after two seconds still and in
// full screen, back as soon as it moves in a window.
TEST_F(WindowTest, ThePointerHidesWhenStillAndInFullScreen)
{
    SetClock clock;
    WindowFrontend frontend(settings(320, 240), &clock);
    const Frame none;
    KeyQueue keys;
    const auto pointer_shown_after = [&](std::optional<SDL_Event> event) {
        if (event)
            push(*event);
        frontend.pump(keys, Wait::No, none);
        clock.advance(std::chrono::milliseconds(20)); // events are looked at again
        return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    };
    SDL_Event moved {};
    moved.type = SDL_MOUSEMOTION;
    moved.motion.windowID = frontend.window_id();
    EXPECT_TRUE(pointer_shown_after(std::nullopt));
    clock.advance(std::chrono::milliseconds(1900));
    EXPECT_TRUE(pointer_shown_after(std::nullopt));
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(pointer_shown_after(std::nullopt));
    EXPECT_TRUE(pointer_shown_after(moved));
    EXPECT_FALSE(pointer_shown_after(key_down(SDLK_F11)));
    EXPECT_FALSE(pointer_shown_after(moved));
    EXPECT_TRUE(pointer_shown_after(key_down(SDLK_F11)));
}

TEST_F(WindowTest, TheTextCursorBlinksAsAnUnderline)
{
    ScreenFixture f;
    f.screen.set_cell(3, 5, TextCell { ' ', 0x0E });
    f.screen.set_text_cursor(TextCursor { 3, 5 });
    f.screen.set_display_cursor_visible(true);
    const Frame frame = frame_of(f.screen, cp866_font());
    SetClock clock;
    WindowFrontend frontend(settings(640, 400), &clock);
    frontend.present(frame);
    // The middle of cell 3,5 on line 7 (the underline) and line 3 (above it).
    const WindowPixels on = frontend.capture(frame);
    const Rect rect = picture_rect(640, 400, DisplayShape::FourThree);
    const auto cell_line = [&](const WindowPixels& shown, int line) {
        return pixel_at(shown, rect.x + (4 * 8 + 4) * rect.width / 640, rect.y + (2 * 8 + line) * rect.height / 200);
    };
    EXPECT_EQ(cell_line(on, 7), frame.palette[14]);
    EXPECT_EQ(cell_line(on, 3), frame.palette[0]);
    clock.advance(std::chrono::milliseconds(cursor_blink_ms));
    const WindowPixels off = frontend.capture(frame);
    EXPECT_EQ(cell_line(off, 7), frame.palette[0]);
    clock.advance(std::chrono::milliseconds(cursor_blink_ms));
    EXPECT_EQ(cell_line(frontend.capture(frame), 7), frame.palette[14]);
}

#ifdef ORMIT_WITH_PNG
} // namespace
} // namespace ormit::platform

#include "support/png_read.hpp"

namespace ormit::platform {
namespace {

// A screenshot read back, a colour a pixel.
struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
};

PngImage read_png(const std::string& path)
{
    const test::PngRead png = test::read_png(path);
    return PngImage { png.width, png.height, png.pixels() };
}

// The test pattern, as the window is handed it.
Frame pattern_frame()
{
    ScreenFixture f;
    draw_pattern(f.screen);
    return frame_of(f.screen, cp866_font());
}

// F12 in a window made with given that shows frame: the window's title then.
std::string press_f12(const Frame& frame, const WindowSettings& given)
{
    WindowFrontend frontend(given);
    frontend.present(frame);
    push(key_down(SDLK_F12));
    KeyQueue keys;
    frontend.pump(keys, Wait::ForInput, frame);
    return SDL_GetWindowTitle(SDL_GetWindowFromID(frontend.window_id()));
}

// F12 in a window whose current folder is gone, with HOME set to home and
// XDG_CONFIG_HOME to folder/config, where user-dirs.dirs holds dirs (none
// when empty): what standard error says. The folder, the home and the
// environment are given back after.
std::string f12_where_the_folder_is_gone(
    const std::filesystem::path& folder, const std::filesystem::path& home, const std::string& dirs)
{
    const std::filesystem::path gone = folder / "gone";
    std::filesystem::create_directories(folder / "config");
    std::filesystem::create_directories(gone);
    if (!dirs.empty()) {
        std::FILE* file = std::fopen((folder / "config" / "user-dirs.dirs").c_str(), "w");
        if (file == nullptr) {
            ADD_FAILURE() << "cannot write user-dirs.dirs in " << folder;
            return {};
        }
        std::fputs(dirs.c_str(), file);
        std::fclose(file);
    }
    const std::string saved_home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(gone);
    std::filesystem::remove(gone);

    ::testing::internal::CaptureStderr();
    press_f12(pattern_frame(), settings(640, 480));
    std::string said = ::testing::internal::GetCapturedStderr();
    std::filesystem::current_path(before);
    ::setenv("HOME", saved_home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    return said;
}

TEST_F(WindowTest, F12WritesTheScreenAsSeenIntoTheCurrentFolder)
{
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("ormit-window-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const Frame frame = pattern_frame();
    const std::string title = press_f12(frame, settings(800, 480));
    std::filesystem::current_path(before);

    std::vector<std::filesystem::path> shots;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        shots.push_back(entry.path());
    ASSERT_EQ(shots.size(), 1U);
    EXPECT_EQ(shots[0].filename().string().rfind("ormit-demo-", 0), 0U);
    EXPECT_EQ(shots[0].extension(), ".png");
    EXPECT_EQ(title, "ormit-demo \u2014 screenshot saved: " + shots[0].filename().string());
    // The picture without the bars, 4:3, every dot in its colour.
    const PngImage shot = read_png(shots[0].string());
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    const Picture& picture = frame.dots;
    for (int dy = 0; dy < 200; ++dy)
        for (int dx = 0; dx < 320; ++dx)
            ASSERT_EQ(shot.pixels[static_cast<std::size_t>((dy * 12 / 5 + 1) * 640 + dx * 2)],
                picture.palette[picture.indices[static_cast<std::size_t>(dy * 320 + dx)]])
                << dx << "," << dy;
    std::filesystem::remove_all(folder);
}

// The current folder is gone: the screenshot goes into the pictures folder
// that the desktop's user-dirs.dirs names, made as it is missing; where it
// names the home itself (or nothing, and xdg-user-dir says the home), into
// ~/Pictures, never into the home.
TEST_F(WindowTest, F12WritesIntoThePicturesFolderWhenTheCurrentOneCannotBeWritten)
{
    if (std::system("command -v xdg-user-dir > /dev/null") != 0)
        GTEST_SKIP() << "xdg-user-dir is missing";
    struct Case {
        const char* dirs; // user-dirs.dirs, nullptr for none
        const char* written_in;
    };
    for (const Case& c : { Case { "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "Bilder" },
             Case { "XDG_PICTURES_DIR=\"$HOME/\"\n", "Pictures" }, Case { nullptr, "Pictures" } }) {
        SCOPED_TRACE(c.dirs != nullptr ? c.dirs : "no user-dirs.dirs");
        const std::filesystem::path folder
            = std::filesystem::temp_directory_path() / ("ormit-window-xdg-" + std::to_string(::getpid()));
        const std::string said = f12_where_the_folder_is_gone(folder, folder, c.dirs != nullptr ? c.dirs : "");
        EXPECT_EQ(
            said.rfind("ormit-demo: screenshot written to " + (folder / c.written_in / "ormit-demo-").string(), 0), 0U)
            << said;
        std::filesystem::remove_all(folder);
    }
}

// F12 in a folder that is gone, with a home that is not there (whose parent
// could take it) and with a pictures folder outside the home: neither is
// made, no file is written, and standard error says why.
TEST_F(WindowTest, F12MakesNoMissingHomeNorAFolderOutsideIt)
{
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("ormit-window-nohome-" + std::to_string(::getpid()));
    const std::filesystem::path home = folder / "home";
    struct Case {
        const char* what;
        bool home_exists;
        std::string pictures; // in user-dirs.dirs, "" for none
        std::string reason;
    };
    const Case cases[] {
        { "missing home", false, "", "the home folder " + home.string() + " does not exist" },
        { "missing home, pictures in it", false, "$HOME/Bilder",
            "the home folder " + home.string() + " does not exist" },
        { "pictures outside the home", true, (folder / "elsewhere" / "Bilder").string(),
            "the pictures folder " + (folder / "elsewhere" / "Bilder").string() + " does not exist" },
    };
    const bool xdg = std::system("command -v xdg-user-dir > /dev/null") == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.pictures.empty() && !xdg)
            continue;
        if (c.home_exists)
            std::filesystem::create_directories(home);
        const std::string said = f12_where_the_folder_is_gone(
            folder, home, c.pictures.empty() ? "" : "XDG_PICTURES_DIR=\"" + c.pictures + "\"\n");

        EXPECT_EQ(std::filesystem::exists(home), c.home_exists);
        EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
        EXPECT_NE(said.find("ormit-demo: screenshot failed: "), std::string::npos) << said;
        EXPECT_NE(said.find("ormit-demo: no pictures folder to take it instead: " + c.reason + "\n"), std::string::npos)
            << said;
        std::filesystem::remove_all(folder);
    }
}

// --screenshot-scale=1: the adapter's own 320x200, whatever the window's size.
TEST_F(WindowTest, AScreenshotScaleGivesWholeTimesTheDots)
{
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("ormit-window-scale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const Frame frame = pattern_frame();
    for (const int scale : { 1, 3 }) {
        WindowSettings given = settings(800, 480);
        given.screenshot_scale = scale;
        press_f12(frame, given);
        std::filesystem::path shot;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            shot = entry.path();
        const PngImage image = read_png(shot.string());
        EXPECT_EQ(image.width, 320 * scale);
        EXPECT_EQ(image.height, 200 * scale);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                ASSERT_EQ(image.pixels[static_cast<std::size_t>(y * image.width + x)],
                    frame.dots.palette[frame.dots.at(x / scale, y / scale)]);
        std::filesystem::remove(shot);
    }
    std::filesystem::current_path(before);
    std::filesystem::remove_all(folder);
}

#endif

// Presses F12 when the still picture is finished and closes the window at
// the next pause, noting the window's title then.
class ScreenshotThenClose final : public Watcher {
public:
    explicit ScreenshotThenClose(WindowFrontend& frontend)
        : m_frontend(frontend)
    {
    }
    void pause_begins(const Frame&, long pause, EmulatedUs) override
    {
        // The first pause is that of the finished still picture; by the second the frontend has
        // had time to try the screenshot and put the outcome into the title.
        if (pause == 1) {
            push(key_down(SDLK_F12));
            SDL_Delay(20); // the events are looked at before the next pause
        }
        if (pause == 2) {
            // Read before the closing event is pushed, while the window is sure to exist.
            title = SDL_GetWindowTitle(SDL_GetWindowFromID(m_frontend.window_id()));
            push(SDL_Event { SDL_QUIT });
        }
    }
    std::string title;

private:
    WindowFrontend& m_frontend;
};

// F12 in a folder that is gone, with a home whose pictures folder cannot be
// made: the screenshot fails with its reason on standard error and in the
// title, and the run goes on to its end, which writes the end shot and the
// recording.
TEST_F(WindowTest, AScreenshotThatCannotBeWrittenIsSaidAndTheRunGoesOn)
{
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("ormit-window-gone-" + std::to_string(::getpid()));
    const std::filesystem::path out = folder / "out";
    const std::filesystem::path gone = folder / "gone";
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(gone);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(gone);
    std::filesystem::remove(gone);
    std::FILE* blocker = std::fopen((folder / "blocker").c_str(), "w");
    ASSERT_NE(blocker, nullptr);
    std::fclose(blocker);
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("HOME", (folder / "blocker" / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "blocker" / "config").c_str(), 1);

    const std::string end_shot = (out / "e.txt").string();
    const std::string recording = (out / "r.gif").string();
    int status = -1;
    std::string title;
    ::testing::internal::CaptureStderr();
    {
        WindowFrontend frontend(settings(640, 480));
        Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} }, { char_key('\r') });
        ShotWriter shots({ ShotRequest { 0, end_shot } }, cp866_font());
        host.watch(shots);
        std::optional<Recorder> recorder;
        if (can_record(RecordFormat::Gif)) {
            recorder.emplace(recording);
            host.watch(*recorder);
        }
        ScreenshotThenClose presser(frontend);
        host.watch(presser);
        Screen screen(host);
        demo::Demo demo(screen);
        status = frontend.exit_status(demo.run());
        title = presser.title;
        EXPECT_TRUE(host.failures().empty());
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    std::filesystem::current_path(before);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");

    EXPECT_EQ(status, 0);
    EXPECT_EQ(said.rfind("ormit-demo: screenshot failed: cannot write ormit-demo-", 0), 0U) << said;
    EXPECT_NE(said.find(": No such file or directory\n"), std::string::npos) << said;
    EXPECT_EQ(title, "ormit-demo \u2014 max \u2014 screenshot failed: No such file or directory");
    EXPECT_TRUE(std::filesystem::is_regular_file(end_shot));
    EXPECT_EQ(std::filesystem::is_regular_file(recording), can_record(RecordFormat::Gif));
    std::filesystem::remove_all(folder);
}

#ifdef ORMIT_WITH_GIF

// Shift+F12 at the still picture starts a recording; Shift+F12 at pause
// stop_at stops it, or with stop_at 0 the window closes while it goes. Notes
// the title while it goes and at the end, and the pictures of the run from
// the key on.
class RecordByKey final : public Watcher {
public:
    RecordByKey(WindowFrontend& frontend, long stop_at)
        : m_frontend(frontend)
        , m_stop_at(stop_at)
    {
    }
    void presented(const Frame& frame, EmulatedUs) override
    {
        if (!m_keyed)
            return;
        const Picture picture = recorded_picture(frame, 1, RecordAspect::Square);
        std::vector<Rgb> rgb(picture.indices.size());
        for (std::size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = picture.palette[picture.indices[i]];
        run_pictures.insert(playback::hash_of(rgb));
    }
    void pause_begins(const Frame& frame, long pause, EmulatedUs at) override
    {
        if (pause == 1 || pause == m_stop_at) {
            m_keyed = true;
            presented(frame, at);
            push(key_down(SDLK_F12, KMOD_LSHIFT));
            SDL_Delay(20); // the events are looked at before the next pause
        }
        if (pause == 3)
            title_while = title();
        if (pause == 6) {
            title_after = title();
            push(SDL_Event { SDL_QUIT });
        }
    }
    std::string title_while;
    std::string title_after;
    std::set<std::uint64_t> run_pictures;

private:
    std::string title() const { return SDL_GetWindowTitle(SDL_GetWindowFromID(m_frontend.window_id())); }
    WindowFrontend& m_frontend;
    long m_stop_at;
    bool m_keyed = false;
};

// The recording goes into the current folder under the screenshot's kind of
// name, holds the run's pictures from the key on, and is whole whether the
// key or the window's closing ended it.
TEST_F(WindowTest, ShiftF12RecordsTheRunUntilItIsPressedAgainOrTheRunEnds)
{
    for (const long stop_at : { 4L, 0L }) {
        SCOPED_TRACE(stop_at);
        const std::filesystem::path folder
            = std::filesystem::temp_directory_path() / ("ormit-window-rec-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        RecordByKey presser = [&] {
            WindowFrontend frontend(settings(640, 480));
            Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} }, { char_key('\r') });
            host.record_on_demand([](const std::string& path) { return std::make_unique<Recorder>(path); });
            RecordByKey watcher(frontend, stop_at);
            host.watch(watcher);
            Screen screen(host);
            demo::Demo demo(screen);
            EXPECT_EQ(frontend.exit_status(demo.run()), 0);
            EXPECT_TRUE(host.failures().empty());
            EXPECT_EQ(host.files_written().size(), 1U);
            return watcher;
        }();
        std::filesystem::current_path(before);

        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path());
        ASSERT_EQ(files.size(), 1U); // no temporary left
        const std::string name = files[0].filename().string();
        // ormit-demo-DATE-TIME.gif: a digit at each #.
        const std::string pattern = "ormit-demo-########-######.gif";
        EXPECT_TRUE(name.size() == pattern.size()
            && std::equal(name.begin(), name.end(), pattern.begin(),
                [](char c, char wanted) {
                    return wanted == '#' ? std::isdigit(static_cast<unsigned char>(c)) != 0 : c == wanted;
                }))
            << name;
        EXPECT_EQ(presser.title_while, "ormit-demo \u2014 max \u2014 recording " + name);
        EXPECT_EQ(
            presser.title_after, stop_at != 0 ? "ormit-demo \u2014 max \u2014 recorded " + name : presser.title_while);
        const playback::Playback played = playback::play_gif(files[0].string());
        EXPECT_EQ(played.width, 640);
        EXPECT_EQ(played.height, 400);
        EXPECT_GE(played.hashes.size(), stop_at != 0 ? 3U : 5U);
        for (std::size_t i = 0; i < played.hashes.size(); ++i)
            EXPECT_EQ(presser.run_pictures.count(played.hashes[i]), 1U) << "frame " << i;
        std::filesystem::remove_all(folder);
    }
}

#endif

TEST_F(WindowTest, EndingSignalsEndTheProgramWithTheirStatus)
{
    for (const auto& [signal, status] : { std::pair { SIGINT, 130 }, { SIGTERM, 143 }, { SIGHUP, 129 },
             { SIGQUIT, 131 }, { SIGUSR2, 140 }, { SIGPIPE, 141 }, { SIGXFSZ, 153 }, { SIGRTMAX, 128 + SIGRTMAX } }) {
        WindowFrontend frontend(settings(320, 240));
        const Frame none;
        KeyQueue keys;
        EXPECT_EQ(frontend.pump(keys, Wait::No, none), Input::Open);
        std::raise(signal);
        EXPECT_EQ(frontend.pump(keys, Wait::No, none), Input::Stop) << signal;
        EXPECT_EQ(frontend.pump(keys, Wait::ForInput, none), Input::Stop) << signal;
        EXPECT_EQ(frontend.exit_status(0), status);
    }
}

// Another program (or a window manager that ignores the largest size) makes
// the window huge: it is brought back within the desktop (the dummy driver's
// is 1024x768) before anything of that size is made, and drawing goes on.
TEST_P(WindowRunTest, AWindowMadeLargerThanTheDesktopIsBroughtBackWithinIt)
{
    ScreenFixture f;
    draw_pattern(f.screen);
    const Frame frame = frame_of(f.screen, cp866_font());
    WindowFrontend frontend(settings(640, 480));
    SDL_Window* window = SDL_GetWindowFromID(frontend.window_id());
    // Both sizes are 4:3, 32767x24575 and 16000x12000. The second starts from the window already
    // brought back, so the limit must work more than once.
    for (const int size : { 32767, 16000 }) {
        SDL_SetWindowSize(window, size, size * 3 / 4);
        KeyQueue keys;
        // The new size is noticed and corrected in pump, so this has to come before capture, which
        // draws at the size it finds.
        frontend.pump(keys, Wait::ForInput, frame);
        const WindowPixels shown = frontend.capture(frame);
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window, &width, &height);
        EXPECT_EQ(width, 1024) << size;
        EXPECT_EQ(height, 768) << size;
        EXPECT_EQ(shown.width, 1024);
        EXPECT_EQ(shown.height, 768);
        expect_shown(shown, frame.dots, picture_rect(1024, 768, DisplayShape::FourThree));
    }
}

TEST_F(WindowTest, TheBackEndOpensAtTheScaleAskedFor)
{
    const Backend* backend = backend_named("window");
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(backend->default_pacing, Pacing::Timed);
    BackendSettings given;
    given.shape = DisplayShape::Square;
    given.window_scale = 2;
    const std::unique_ptr<Frontend> frontend = backend->make(given);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(SDL_GetWindowFromID(dynamic_cast<WindowFrontend&>(*frontend).window_id()), &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 400);

    // Larger than the 1024x768 desktop: the largest whole scale that fits,
    // in the display's shape, never each side cut on its own.
    given.window_scale = 12;
    const std::unique_ptr<Frontend> large = backend->make(given);
    SDL_GetWindowSize(SDL_GetWindowFromID(dynamic_cast<WindowFrontend&>(*large).window_id()), &width, &height);
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 600);
}

// Uses no fixture, since it names its own video driver, one that SDL does not have.
TEST(WindowOpeningTest, WithoutADesktopTheWindowCannotOpen)
{
    ::setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    // The failure must come from the constructor, so that no frontend without a window can exist.
    EXPECT_THROW(WindowFrontend(settings(320, 240)), PlatformError);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
}

INSTANTIATE_TEST_SUITE_P(Drawing, WindowRunTest, ::testing::Bool(), drawing_name);

} // namespace
} // namespace ormit::platform
