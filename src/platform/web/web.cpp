#include "platform/web/web.hpp"

#include "platform/font.hpp"
#include "platform/utf8.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

// The page's side of the back end: an object `page` handed to the module at
// its start (the page's script, or a test under Node), with these members.
// Waiting is the only call that gives the thread to the browser.

// clang-format off
EM_JS(int, page_take_key, (), { return Module["page"].takeKey(); });
EM_JS(double, page_take_control, (), { return Module["page"].takeControl(); });
EM_JS(void, page_controls_are, (int paused, double factor), { Module["page"].controlsAre(paused !== 0, factor); });
EM_ASYNC_JS(void, page_wait, (double ms), { await Module["page"].wait(ms); });
EM_JS(void, page_show, (const std::uint8_t* pixels, int width, int left, int top, int right, int bottom), {
    Module["page"].show(HEAPU8, pixels, width, left, top, right, bottom);
});
EM_JS(void, page_row_is, (int row, const char* text), {
    if (Module["page"].rowIs) Module["page"].rowIs(row, UTF8ToString(text));
});
EM_JS(void, page_pause_begins, (long pause, const std::uint8_t* indices, int width, int height), {
    if (Module["page"].pauseBegins) Module["page"].pauseBegins(pause, HEAPU8, indices, width, height);
});
EM_JS(void, page_key_awaited, (), {
    if (Module["page"].keyAwaited) Module["page"].keyAwaited();
});
EM_JS(void, page_screen_left, (), {
    if (Module["page"].screenLeft) Module["page"].screenLeft();
});
EM_JS(void, page_ended, (int status), { Module["page"].ended(status); });
EM_JS(void, page_failed, (const char* message), { Module["page"].failed(UTF8ToString(message)); });
EM_JS(void, page_set_speed, (double factor), { Module["page"].setSpeed(factor); });
// clang-format on

namespace ormit::platform {

namespace {

// How long the page waits when nothing is due: until something happens.
constexpr double wait_for_event_ms = -1.0;
// The longest brief wait for a key.
constexpr double brief_wait_ms = 250.0;
// At the speed "max", where the Host never sleeps, the thread goes back to
// the browser this often, so that the page draws and takes in keys.
constexpr double max_speed_slice_ms = 15.0;
// How far the program may run ahead of the page's time: far enough to work
// out the next picture and pass a counted empty loop of the animation in one
// go, so that the thread goes to the browser once a picture, near enough for
// a pause or a key to be seen at once.
constexpr RealUs most_ahead_us = 250'000;
// A page in the background gets its timers late, by seconds. The clock goes
// on by at most this much between two readings, or the program would rush
// to catch up once the page is seen again.
constexpr double longest_step_ms = 250.0;
// What page.takeKey answers for a key without a character: this plus its KeyCode.
constexpr int key_code_base = 0x110000;
constexpr int no_key = -1;
// What page.takeControl answers: one of these, or the speed to go to (a
// factor, 0 for as fast as it goes).
constexpr double no_control = -1.0;
constexpr double control_pause = -2.0; // halt, or go on
constexpr double control_faster = -3.0;
constexpr double control_slower = -4.0;

constexpr int picture_height = 200;
constexpr int widest_picture = 640;

std::optional<Key> key_of(int taken)
{
    if (taken >= key_code_base)
        return code_key(static_cast<KeyCode>(taken - key_code_base));
    // Return, Backspace and Esc come as their control characters.
    if (taken < 0x20)
        return char_key(static_cast<std::uint8_t>(taken));
    if (const auto code = cp866_of(static_cast<char32_t>(taken)))
        return char_key(*code);
    return std::nullopt;
}

// The speed as a number that grows with it: no waiting is the fastest.
double pace_of(const Controls::State& state)
{
    return state.pacing == Pacing::Unlimited ? HUGE_VAL : state.speed_factor;
}

// Steps the Host's speed towards wanted (0: no waiting) until it is there,
// or one step past where it lies between two steps.
void step_speed_to(Controls& controls, double wanted)
{
    const double target = wanted > 0.0 ? wanted : HUGE_VAL;
    const int steps = pace_of(controls.state()) < target ? 1 : -1;
    for (std::size_t i = 0; i <= speed_steps.size() && pace_of(controls.state()) != target; ++i) {
        const double before = pace_of(controls.state());
        controls.step_speed(steps);
        const double after = pace_of(controls.state());
        if (after == before || (steps > 0) != (after < target))
            break;
    }
}

// Hands pause and speed from the page to the run's controls, one by one as
// they came, and shows the page the run's state as the Host then has it;
// true when any came.
bool take_page_controls(Controls* run)
{
    bool taken_any = false;
    for (double taken = page_take_control(); taken != no_control; taken = page_take_control()) {
        if (run == nullptr)
            continue;
        if (taken == control_pause)
            run->toggle_pause();
        else if (taken == control_faster || taken == control_slower)
            run->step_speed(taken == control_faster ? 1 : -1);
        else if (taken >= 0.0)
            step_speed_to(*run, taken);
        taken_any = true;
    }
    if (taken_any) {
        const Controls::State state = run->state();
        page_controls_are(state.paused ? 1 : 0, state.pacing == Pacing::Unlimited ? 0.0 : state.speed_factor);
    }
    return taken_any;
}

} // namespace

RealUs PageClock::now_us() const
{
    const double page_ms = emscripten_get_now();
    if (m_page_ms < 0.0)
        m_page_ms = page_ms;
    m_program_us += static_cast<RealUs>(std::llround(std::min(page_ms - m_page_ms, longest_step_ms) * 1000.0));
    m_page_ms = page_ms;
    return m_program_us;
}

namespace {

// The smallest rectangle that holds both.
Rect united(Rect a, Rect b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return rect_between(
        std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom()));
}

} // namespace

void PageClock::show_when_due(const std::uint8_t* pixels, int width, Rect changed)
{
    m_changed = m_pixels == nullptr || width != m_width ? changed : united(m_changed, changed);
    m_pixels = pixels;
    m_width = width;
}

void PageClock::show_now()
{
    if (m_pixels != nullptr && !m_changed.empty())
        page_show(m_pixels, m_width, m_changed.x, m_changed.y, m_changed.right(), m_changed.bottom());
    m_pixels = nullptr;
    m_changed = Rect {};
}

bool PageClock::wait_until(RealUs when)
{
    for (;;) {
        const RealUs now = now_us();
        if (when < 0 || now >= when)
            return true;
        // Wakes early on a key or a control. A key waits for the Host to
        // look; the run's controls take a pause or a new speed at once, the
        // wait lasting while the run is paused.
        // In whole milliseconds, as the browser's timers count, rounded up:
        // a timer that ends early would wake the program again at once.
        wait(std::ceil(static_cast<double>(when - now) / 1000.0));
        if (take_page_controls(m_controls)) {
            while (m_controls->state().paused) {
                show_now();
                wait(wait_for_event_ms);
                take_page_controls(m_controls);
            }
            return false;
        }
    }
}

void PageClock::flush()
{
    wait_until(m_due_us);
    show_now();
    m_due_us = -1;
}

void PageClock::sleep_until(RealUs when)
{
    // The pictures presented since the last sleep show at its time; after a
    // pause or a new speed the Host keeps its pace from now on, and what it
    // presents next shows at once.
    if (!wait_until(m_due_us)) {
        show_now();
        m_due_us = -1;
        return;
    }
    show_now();
    m_due_us = when;
    if (!wait_until(when - most_ahead_us))
        m_due_us = -1;
}

void PageClock::wait(double ms)
{
    page_wait(ms);
    m_yielded_ms = emscripten_get_now();
}

void PageClock::let_page_run()
{
    if (emscripten_get_now() - m_yielded_ms < max_speed_slice_ms)
        return;
    show_now();
    wait(0.0);
}

PageFrontend::PageFrontend(PageClock& clock)
    : m_clock(clock)
    , m_pixels(static_cast<std::size_t>(widest_picture * picture_height) * 4)
{
}

ColumnSpan PageFrontend::paint_row(const Picture& picture, int y)
{
    const auto width = static_cast<std::size_t>(picture.width);
    const std::uint8_t* in = &picture.indices[static_cast<std::size_t>(y) * width];
    std::uint8_t* out = &m_pixels[static_cast<std::size_t>(y) * width * 4];
    ColumnSpan changed;
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t rgba = m_colours[in[x]];
        std::uint8_t* pixel = &out[x * 4];
        const std::uint8_t now[4] = { static_cast<std::uint8_t>(rgba), static_cast<std::uint8_t>(rgba >> 8),
            static_cast<std::uint8_t>(rgba >> 16), 0xFF };
        if (std::memcmp(pixel, now, 4) != 0) {
            std::memcpy(pixel, now, 4);
            if (changed.empty())
                changed.first = static_cast<int>(x);
            changed.last = static_cast<int>(x);
        }
    }
    return changed;
}

void PageFrontend::present(const Frame& frame)
{
    if (m_left)
        return;
    const Picture& dots = frame.dots;
    if (frame.cursor.shown && frame.cursor != m_cursor)
        m_cursor_since_ms = emscripten_get_now(); // the cursor shows at once where it lands
    m_cursor = frame.cursor;
    if (!frame.picture_changed && !frame.cursor_changed && !frame.everything_changed && dots.width == m_width) {
        paint_cursor(frame);
        return;
    }
    const bool whole = frame.everything_changed || dots.width != m_width;
    if (whole) {
        m_width = dots.width;
        m_colours.clear();
        for (const Rgb& rgb : dots.palette)
            m_colours.push_back(static_cast<std::uint32_t>(rgb.r) | static_cast<std::uint32_t>(rgb.g) << 8
                | static_cast<std::uint32_t>(rgb.b) << 16);
    }
    Rect changed = whole ? Rect { 0, 0, dots.width, dots.height } : Rect {};
    for (int y = 0; y < dots.height; ++y) {
        if (whole || frame.changed_rows[static_cast<std::size_t>(y)] != 0) {
            const ColumnSpan columns = paint_row(dots, y);
            if (!columns.empty())
                changed = united(changed, rect_between(columns.first, y, columns.last + 1, y + 1));
        }
    }
    // The rows under the cursor were drawn without it.
    m_cursor_drawn = CursorMark {};
    paint_cursor(frame);
    m_clock.show_when_due(m_pixels.data(), m_width, changed);
}

void PageFrontend::give_back(const Frame& shown)
{
    present(shown);
    m_clock.show_now();
}

void PageFrontend::show_as_left(const Frame& frame)
{
    const Picture& dots = frame.dots;
    m_width = dots.width;
    m_colours.clear();
    for (const Rgb& rgb : dots.palette)
        m_colours.push_back(static_cast<std::uint32_t>(rgb.r) | static_cast<std::uint32_t>(rgb.g) << 8
            | static_cast<std::uint32_t>(rgb.b) << 16);
    for (int y = 0; y < dots.height; ++y)
        paint_row(dots, y);
    m_cursor = CursorMark {};
    m_cursor_drawn = CursorMark {};
    m_left = true;
    m_clock.show_when_due(m_pixels.data(), m_width, Rect { 0, 0, dots.width, dots.height });
    m_clock.show_now();
}

bool PageFrontend::cursor_on(double now_ms) const
{
    return m_cursor.shown && blink_on(static_cast<long long>(now_ms - m_cursor_since_ms));
}

void PageFrontend::paint_cursor(const Frame& shown)
{
    CursorMark wanted = m_cursor;
    wanted.shown = cursor_on(emscripten_get_now());
    if (wanted == m_cursor_drawn)
        return;
    const CursorMark& rows = wanted.shown ? wanted : m_cursor_drawn;
    const CursorMark& old_rows = m_cursor_drawn;
    const Picture* picture = &shown.dots;
    if (wanted.shown) {
        m_with_cursor = shown.dots;
        draw_cursor(m_with_cursor, wanted);
        picture = &m_with_cursor;
    }
    // The cursor covers the two bottom lines of its cell.
    for (const CursorMark* mark : { &old_rows, &rows }) {
        if (mark->shown) {
            const int top = (mark->row - 1) * 8 + 6;
            Rect changed;
            for (int y = top; y < top + 2; ++y) {
                const ColumnSpan columns = paint_row(*picture, y);
                if (!columns.empty())
                    changed = united(changed, rect_between(columns.first, y, columns.last + 1, y + 1));
            }
            m_clock.show_when_due(m_pixels.data(), m_width, changed);
        }
    }
    m_cursor_drawn = wanted;
}

Input PageFrontend::pump(KeyQueue& keys, Wait wait, const Frame& shown)
{
    // Whether a key or a control came: the Host then has something to do.
    bool came = false;
    const auto take_all = [&] {
        came = take_page_controls(controls()) || came;
        for (int taken = page_take_key(); taken != no_key; taken = page_take_key()) {
            if (const auto key = key_of(taken)) {
                keys.type(*key);
                came = true;
            }
        }
    };
    take_all();
    if (wait == Wait::No) {
        if (controls() != nullptr && controls()->state().pacing == Pacing::Unlimited)
            m_clock.let_page_run();
        return Input::Open;
    }
    m_clock.flush();
    if (!came) {
        double wait_ms = wait == Wait::Briefly ? brief_wait_ms : wait_for_event_ms;
        if (m_cursor.shown) {
            const double since_ms = emscripten_get_now() - m_cursor_since_ms;
            // Until the toggle, or less than a millisecond after it.
            wait_ms = static_cast<double>(ms_to_next_blink(static_cast<long long>(since_ms)));
        }
        m_clock.wait(wait_ms);
        take_all();
        paint_cursor(shown);
        m_clock.show_now();
    }
    return Input::Open;
}

void PageWatcher::take_changes(const Frame& frame)
{
    if (frame.number == m_frame_number)
        return;
    // A frame made without a present between two the watcher saw changes
    // rows it did not see.
    const bool all = frame.everything_changed || frame.number != m_frame_number + 1 || frame.graphics != m_graphics
        || frame.text_colour != m_text_colour || frame.text_columns != m_text_columns;
    for (int y = 0; y < screen_height; ++y) {
        if (all || frame.changed_rows[static_cast<std::size_t>(y)] != 0)
            m_row_changed[static_cast<std::size_t>(y / dots_per_text_row)] = true;
    }
    m_frame_number = frame.number;
    m_graphics = frame.graphics;
    m_text_colour = frame.text_colour;
    m_text_columns = frame.text_columns;
}

void PageWatcher::hand_rows(const Frame& frame)
{
    take_changes(frame);
    for (int row = 1; row <= text_rows; ++row) {
        const auto at = static_cast<std::size_t>(row - 1);
        if (!m_row_changed[at])
            continue;
        m_row_changed[at] = false;
        std::string text = text_row_of(frame, cp866_font(), row);
        if (text != m_rows[at]) {
            m_rows[at] = std::move(text);
            page_row_is(row, m_rows[at].c_str());
        }
    }
}

// The page reads the screen's text out to those who cannot see it.
void PageWatcher::pause_begins(const Frame& frame, long pause, EmulatedUs)
{
    hand_rows(frame);
    page_pause_begins(pause, frame.dots.indices.data(), frame.dots.width, frame.dots.height);
}

void PageWatcher::key_awaited(const Frame& frame, EmulatedUs)
{
    hand_rows(frame);
    page_key_awaited();
}

void PageWatcher::program_ends(const Frame& frame, EmulatedUs)
{
    m_frontend.show_as_left(frame);
    hand_rows(frame);
    page_screen_left();
}

void tell_page_ended(int status) { page_ended(status); }

void tell_page_failed(std::string_view message) { page_failed(std::string(message).c_str()); }

void tell_page_speed(double factor) { page_set_speed(factor); }

} // namespace ormit::platform
