#include "platform/host.hpp"

#include "platform/font.hpp"

#include <algorithm>
#include <cstdio>

namespace ormit::platform {

namespace {
// A lead of less than this is not worth a sleep.
constexpr RealUs shortest_sleep_us = 1000;
// While the picture stands still, the real clock is kept to and the visitor's
// side looked at after this long on the emulated clock all the same (keys, a
// resize, a signal).
constexpr EmulatedUs longest_unlooked_us = 250'000;
} // namespace

std::string speed_label(const Controls::State& state)
{
    if (state.pacing == Pacing::Unlimited)
        return "max";
    if (state.speed_factor == 0.5)
        return "\u00BD\u00D7";
    // to_string writes six decimals: 2.0 gives "2.000000", cut to "2." and then "2", while 0.25
    // gives "0.25". The point stops the cut, so the zero of "10" is kept.
    std::string text = std::to_string(state.speed_factor);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text + "\u00D7";
}

std::string state_title(std::string_view name, const Controls::State& state)
{
    std::string title(name);
    if (state.pacing == Pacing::Unlimited || state.speed_factor != 1.0)
        title += " \u2014 " + speed_label(state);
    if (state.paused)
        title += " \u2014 paused";
    return title;
}

bool Frontend::can_show(AdapterMode mode) const
{
    return is_text_mode(mode) || mode == AdapterMode::Graphics320 || mode == AdapterMode::Graphics320Mono;
}

// A recording started while the run goes: it sees what a watcher sees
// until it is stopped, then only tells what it wrote and what failed.
class Host::OnDemand final : public Watcher {
public:
    explicit OnDemand(std::unique_ptr<Watcher> watcher)
        : m_watcher(std::move(watcher))
    {
    }
    bool going() const { return !m_stopped; }
    // Ends the recording on frame, at the emulated time at.
    void stop(const Frame& frame, EmulatedUs at)
    {
        if (m_stopped)
            return;
        m_stopped = true;
        if (frame.number > 0)
            m_watcher->program_ends(frame, at);
        m_watcher->finish();
    }

    void presented(const Frame& frame, EmulatedUs at) override
    {
        if (!m_stopped)
            m_watcher->presented(frame, at);
    }
    void key_awaited(const Frame& frame, EmulatedUs at) override
    {
        if (!m_stopped)
            m_watcher->key_awaited(frame, at);
    }
    void pause_begins(const Frame& frame, long pause, EmulatedUs at) override
    {
        if (!m_stopped)
            m_watcher->pause_begins(frame, pause, at);
    }
    void program_ends(const Frame& frame, EmulatedUs at) override
    {
        if (!m_stopped)
            m_watcher->program_ends(frame, at);
    }
    void finish() override
    {
        if (!m_stopped) {
            m_stopped = true;
            m_watcher->finish();
        }
    }
    std::vector<std::string> failures() const override { return m_watcher->failures(); }
    std::vector<WrittenFile> files_written() const override { return m_watcher->files_written(); }

private:
    std::unique_ptr<Watcher> m_watcher;
    bool m_stopped = false;
};

Host::Host(Frontend& frontend, PaceSettings pace, const std::vector<Key>& scripted_keys, Clock* clock)
    : m_frontend(frontend)
    , m_pace(pace)
    , m_keys(scripted_keys)
    , m_clock(clock != nullptr ? *clock : m_steady_clock)
    , m_frames(cp866_font())
    , m_real_start(m_clock.now_us())
{
    m_frontend.set_last_words([this] { finish_now(); });
    m_frontend.set_controls(this);
}

// Both registrations point to this Host, so they are taken back before the Frontend can call into
// an object that is gone.
Host::~Host()
{
    m_frontend.set_controls(nullptr);
    m_frontend.set_last_words(nullptr);
}

// Moves the real start so that the present emulated time is due right now at the new speed: 8
// emulated seconds at factor 2 put it 4 seconds back. During a pause the moment it began is used
// instead, because toggle_pause later adds the pause's whole length.
void Host::anchor_pace()
{
    if (m_pace.pacing == Pacing::Timed) {
        const RealUs at = m_paused ? m_paused_since : m_clock.now_us();
        m_real_start = at - static_cast<RealUs>(static_cast<double>(m_emulated_us) / m_pace.speed_factor);
    }
}

void Host::toggle_pause()
{
    if (!m_paused) {
        m_paused = true;
        m_paused_since = m_clock.now_us();
        return;
    }
    m_paused = false;
    // Shifting the start by the length of the pause keeps the emulated clock from racing to catch
    // up.
    m_real_start += m_clock.now_us() - m_paused_since;
}

void Host::step_frame()
{
    if (!m_paused || m_stepping)
        return;
    toggle_pause();
    m_stepping = true;
}

void Host::end_step()
{
    if (!m_stepping)
        return;
    m_stepping = false;
    if (!m_paused)
        toggle_pause();
}

bool Host::recording() const { return !m_recordings.empty() && m_recordings.back()->going(); }

void Host::start_recording(const std::string& path)
{
    if (!m_make_recording || recording() || m_watchers_saw_end)
        return;
    auto watcher = std::make_unique<OnDemand>(m_make_recording(path));
    OnDemand& taken = *watcher;
    m_recordings.push_back(std::move(watcher));
    watch(taken);
    // It starts on the frame shown now, which a pause may hold for long.
    if (m_frames.frame().number > 0)
        taken.presented(m_frames.frame(), m_emulated_us);
}

bool Host::stop_recording()
{
    if (!recording())
        return false;
    OnDemand& last = *m_recordings.back();
    last.stop(m_frames.frame(), m_emulated_us);
    tell_new_failures();
    return !last.files_written().empty();
}

// Looks for the next step strictly beyond the current factor, so a factor of 3 goes to 4 or to 2.
// Faster than 8 becomes Unlimited, and leaving Unlimited uses up one step to return to 8. At the
// slowest step the factor stays.
void Host::step_speed(int steps)
{
    for (; steps > 0; --steps) {
        if (m_pace.pacing == Pacing::Unlimited)
            break;
        const auto faster = std::find_if(
            speed_steps.begin(), speed_steps.end(), [&](double step) { return step > m_pace.speed_factor; });
        if (faster == speed_steps.end())
            m_pace.pacing = Pacing::Unlimited;
        else
            m_pace.speed_factor = *faster;
    }
    for (; steps < 0; ++steps) {
        if (m_pace.pacing == Pacing::Unlimited) {
            m_pace.pacing = Pacing::Timed;
            m_pace.speed_factor = speed_steps.back();
            continue;
        }
        const auto slower = std::find_if(
            speed_steps.rbegin(), speed_steps.rend(), [&](double step) { return step < m_pace.speed_factor; });
        if (slower != speed_steps.rend())
            m_pace.speed_factor = *slower;
    }
    anchor_pace();
}

// The pause is ended from inside pump, through the controls, so m_paused is read again after it.
// Without that second check a pause just ended would be started anew when the input is closed.
// False means the program is to stop.
bool Host::hold_while_paused()
{
    while (m_paused) {
        const Input input = m_frontend.pump(m_keys, Wait::ForInput, m_frames.frame());
        if (input == Input::Stop)
            return false;
        if (input == Input::Closed && m_paused)
            toggle_pause(); // nobody is left to end the pause
    }
    return true;
}

const Font& Host::font() const { return cp866_font(); }

std::vector<std::string> Host::failures() const
{
    std::vector<std::string> all;
    for (const Watcher* watcher : m_watchers) {
        for (std::string& failure : watcher->failures())
            all.push_back(std::move(failure));
    }
    return all;
}

std::vector<WrittenFile> Host::files_written() const
{
    std::vector<WrittenFile> all;
    for (const Watcher* watcher : m_watchers) {
        for (WrittenFile& file : watcher->files_written())
            all.push_back(std::move(file));
    }
    return all;
}

bool Host::report_files() const
{
    for (const WrittenFile& file : files_written())
        std::fprintf(stderr, "ormit-demo: %s\n", written_line(file).c_str());
    const std::vector<std::string> failed = failures();
    for (std::size_t i = m_failures_on_stderr; i < failed.size(); ++i)
        std::fprintf(stderr, "ormit-demo: %s\n", failed[i].c_str());
    return !failed.empty();
}

void Host::tell_new_failures()
{
    const std::vector<std::string> failed = failures();
    for (; m_failures_told < failed.size(); ++m_failures_told) {
        const std::string& failure = failed[m_failures_told];
        if (m_frontend.shows_frames()) {
            m_frontend.show_failure(failure);
        } else if (m_failures_on_stderr == m_failures_told) {
            std::fprintf(stderr, "ormit-demo: %s\n", failure.c_str());
            ++m_failures_on_stderr;
        }
    }
}

void Host::present(const Screen& screen)
{
    m_next_present_us = m_emulated_us + present_interval_us;
    ++m_presents;
    m_presented_frame = m_frontend.shows_frames() || m_frame_every_present;
    if (!m_presented_frame)
        return;
    const Frame& frame = m_frames.update(screen);
    if (frame.picture_changed || frame.cursor_changed) {
        // A changed picture shows when its emulated time comes, or at once
        // when that is less than a present's interval after the real clock
        // was last kept to (as soon as a present would have shown it); an
        // unchanged one wakes nobody.
        m_look_due = true;
        if (m_emulated_us - m_paced_at_us >= present_interval_us)
            keep_pace();
        if (m_frontend.shows_frames())
            m_frontend.present(frame);
    }
    if (frame.picture_changed)
        end_step();
    for (Watcher* watcher : m_watchers) {
        if (watcher->sees_every_present())
            watcher->presented(frame, m_emulated_us);
    }
    if (!m_watchers.empty())
        tell_new_failures();
}

// Makes the frame that present left out, at most once: the flag lets the next watcher share it. A
// caller whose screen may have changed since must clear the flag first.
const Frame& Host::frame_now(const Screen& screen)
{
    if (m_presented_frame)
        return m_frames.frame();
    m_presented_frame = true;
    return m_frames.update(screen);
}

void Host::keep_pace()
{
    m_paced_at_us = m_emulated_us;
    if (m_pace.pacing == Pacing::Unlimited)
        return;
    const auto due = m_real_start + static_cast<RealUs>(static_cast<double>(m_emulated_us) / m_pace.speed_factor);
    if (due - m_clock.now_us() >= shortest_sleep_us)
        m_clock.sleep_until(due);
}

Run Host::charge(const Screen& screen, EmulatedUs us)
{
    m_emulated_us += us;
    if (m_emulated_us < m_next_present_us)
        return Run::On;
    present(screen);
    // The visitor's side is looked at once after each change shown (the
    // present that showed it waited for its time) and each pause begun; and
    // when the real clock has not been kept to for longest_unlooked_us, the
    // program waits for its time and looks. It runs ahead through the
    // presents between.
    const bool standing = m_emulated_us - m_paced_at_us >= longest_unlooked_us;
    if (!m_look_due && !standing)
        return Run::On;
    if (standing)
        keep_pace();
    m_look_due = false;
    if (m_frontend.pump(m_keys, Wait::No, m_frames.frame()) == Input::Stop)
        return Run::Stop;
    return hold_while_paused() ? Run::On : Run::Stop;
}

void Host::show(const Screen& screen, Work work)
{
    charge_work(work);
    present(screen);
}

Run Host::statement_done(const Screen& screen, Work work)
{
    charge_work(work);
    return charge(screen, m_pace.costs.statement_us);
}

void Host::pause_begins(const Screen& screen, Work work)
{
    charge_work(work);
    ++m_pauses;
    present(screen);
    for (Watcher* watcher : m_watchers) {
        if (watcher->sees_pause(m_pauses))
            watcher->pause_begins(frame_now(screen), m_pauses, m_emulated_us);
    }
    if (!m_watchers.empty())
        tell_new_failures();
    // The real clock is consulted by the present when the picture changed;
    // the visitor's side is looked at by the pause's first present.
    m_look_due = true;
}

// With 2500 us to the next present and passes of 1000 us, (2500 + 999) / 1000 = 3 passes are
// charged at once. A present already due still takes one pass, which keeps the loop moving. A pass
// time of 0 skips the loop and with it the division.
Run Host::pause_passes(const Screen& screen, std::uint32_t passes)
{
    // As pass after pass would: the screen is presented after the first pass
    // that reaches the next present, found in closed form.
    const EmulatedUs pass_us = m_pace.costs.pass_us;
    while (passes > 0 && pass_us > 0) {
        const EmulatedUs to_present = m_next_present_us > m_emulated_us ? m_next_present_us - m_emulated_us : 0;
        const EmulatedUs until_due = std::max<EmulatedUs>(1, (to_present + pass_us - 1) / pass_us);
        if (until_due > passes) {
            m_emulated_us += passes * pass_us;
            return Run::On;
        }
        passes -= static_cast<std::uint32_t>(until_due);
        if (charge(screen, until_due * pass_us) == Run::Stop)
            return Run::Stop;
    }
    return Run::On;
}

std::optional<Key> Host::next_key(const Screen& screen, Work work, KeyRequest request)
{
    charge_work(work);
    present(screen);
    if (!m_watchers.empty()) {
        const Frame& frame = frame_now(screen);
        for (Watcher* watcher : m_watchers)
            watcher->key_awaited(frame, m_emulated_us);
        tell_new_failures();
    }
    keep_pace();
    if (request.line_start) {
        ++m_prompts;
        // The prompt after the last cycle asked for: the program ends as when
        // the keyboard closes.
        if (m_unattended.cycles > 0 && m_prompts > m_unattended.cycles)
            m_keyboard_closed = true;
    }
    std::optional<Key> key;
    for (;;) {
        if (m_keyboard_closed || !hold_while_paused())
            break;
        if (m_stepping) {
            end_step(); // a prompt has nothing more to step to
            continue;
        }
        if (const auto entry = m_keys.take()) {
            if (entry->typed && unattended()) {
                // A person is at the keyboard, for good or until nobody types for a while.
                if (m_return_after_us)
                    m_held_off_answer_us = m_unattended.answer_after_us;
                m_unattended.answer_after_us.reset();
            }
            if (!entry->end_of_input) {
                key = entry->key;
                break;
            }
            // End of input closes the keyboard on an empty line only.
            if (request.line_length == 0)
                m_keyboard_closed = true;
            continue;
        }
        bool answered = false;
        if (unattended()) {
            if (!wait_unattended(*m_unattended.answer_after_us, answered))
                break;
        } else if (m_held_off_answer_us && m_return_after_us) {
            if (!wait_unattended(*m_return_after_us, answered))
                break;
            if (answered) { // the person went away: the unattended mode is back
                m_unattended.answer_after_us = m_held_off_answer_us;
                m_held_off_answer_us.reset();
            }
        } else if (!wait_for_key()) {
            break;
        }
    }
    if (m_pace.pacing == Pacing::Timed) {
        // Time spent waiting for the visitor passes on the emulated clock too.
        const auto real_us = static_cast<double>(m_clock.now_us() - m_real_start);
        m_emulated_us = std::max(m_emulated_us, static_cast<EmulatedUs>(real_us * m_pace.speed_factor));
    }
    return key;
}

// Closed input still returns true while keys are queued, so that next_key reads those before it
// gives up.
bool Host::wait_for_key()
{
    const Input input = m_frontend.pump(m_keys, Wait::ForInput, m_frames.frame());
    return input != Input::Stop && !(input == Input::Closed && m_keys.empty());
}

bool Host::wait_unattended(EmulatedUs after_us, bool& answered)
{
    if (m_pace.pacing == Pacing::Unlimited) {
        // Nothing to wait for in real time: the prompt stands for its time on
        // the emulated clock alone.
        if (m_frontend.pump(m_keys, Wait::No, m_frames.frame()) == Input::Stop || !hold_while_paused())
            return false;
        if (m_pace.pacing != Pacing::Unlimited)
            return true; // the speed was changed: the prompt stands in real time from now
        if (m_keys.empty()) {
            m_emulated_us += after_us;
            m_keys.script(char_key('\r'));
            answered = true;
        }
        return true;
    }
    constexpr RealUs look_every_us = 300'000;
    const double factor = m_pace.speed_factor;
    RealUs deadline = m_clock.now_us() + static_cast<RealUs>(static_cast<double>(after_us) / factor);
    for (;;) {
        if (m_frontend.pump(m_keys, Wait::No, m_frames.frame()) == Input::Stop)
            return false;
        if (m_paused) {
            const RealUs paused_at = m_clock.now_us();
            if (!hold_while_paused())
                return false;
            deadline += m_clock.now_us() - paused_at; // the prompt's time stood still
        }
        // A change of speed: the prompt stands anew at the speed chosen.
        if (!m_keys.empty() || m_pace.pacing != Pacing::Timed || m_pace.speed_factor != factor)
            return true;
        const RealUs now = m_clock.now_us();
        if (now >= deadline) {
            m_keys.script(char_key('\r'));
            answered = true;
            return true;
        }
        // A back end that shows frames waits for its events until its next
        // blink; the last stretch before the answer is slept through, and so
        // is a wait that took no time on the clock (a page running at full
        // speed, whose clock moves only as the program sleeps).
        if (m_frontend.shows_frames() && deadline - now > look_every_us) {
            if (m_frontend.pump(m_keys, Wait::Briefly, m_frames.frame()) == Input::Stop)
                return false;
            if (m_clock.now_us() != now)
                continue;
        }
        m_clock.sleep_until(std::min(deadline, now + look_every_us));
    }
}

void Host::program_ending(const Screen& screen, Work work)
{
    charge_work(work);
    m_watchers_saw_end = true;
    if (m_watchers.empty())
        return;
    m_presented_frame = false; // the screen may have changed since the present
    const Frame& frame = frame_now(screen);
    for (Watcher* watcher : m_watchers)
        watcher->program_ends(frame, m_emulated_us);
    tell_new_failures();
}

void Host::display_given_back(const Screen& screen, std::string_view report)
{
    // A back end that shows nothing needs no frame of the display given back.
    m_frontend.give_back(m_frontend.shows_frames() ? m_frames.update(screen) : m_frames.frame());
    if (!report.empty())
        std::fprintf(stderr, "%.*s\n", static_cast<int>(report.size()), report.data());
    // Set before the loop, so a finish_now that comes while the watchers finish returns at once.
    m_watchers_finished = true;
    for (Watcher* watcher : m_watchers)
        watcher->finish();
}

void Host::end_after_failure()
{
    const auto passing_over_failures = [](const auto& step) {
        try {
            step();
        } catch (...) {
            // The end goes on with the next part.
        }
    };
    passing_over_failures([&] { m_frontend.give_back(m_frames.frame()); });
    if (!m_watchers_finished) {
        const bool seen = m_watchers_saw_end || m_frames.frame().number == 0;
        m_watchers_saw_end = true;
        m_watchers_finished = true;
        for (Watcher* watcher : m_watchers) {
            if (!seen)
                passing_over_failures([&] { watcher->program_ends(m_frames.frame(), m_emulated_us); });
            passing_over_failures([&] { watcher->finish(); });
        }
    }
    passing_over_failures([&] { report_files(); });
}

void Host::finish_now()
{
    if (m_watchers_finished)
        return;
    if (!m_watchers_saw_end && m_frames.frame().number > 0) {
        for (Watcher* watcher : m_watchers)
            watcher->program_ends(m_frames.frame(), m_emulated_us);
    }
    m_watchers_saw_end = true;
    m_watchers_finished = true;
    for (Watcher* watcher : m_watchers)
        watcher->finish();
    report_files();
}

} // namespace ormit::platform
