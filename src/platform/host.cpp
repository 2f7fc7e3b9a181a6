#include "platform/host.hpp"

#include "platform/font.hpp"

#include <algorithm>
#include <cstdio>

namespace ormit::platform {

namespace {
// A lead of less than this is not worth a sleep.
constexpr RealUs shortest_sleep_us = 1000;
} // namespace

bool Frontend::can_show(AdapterMode mode) const
{
    return is_text_mode(mode) || mode == AdapterMode::Graphics320 || mode == AdapterMode::Graphics320Mono;
}

Host::Host(Frontend& frontend, PaceSettings pace, const std::vector<Key>& scripted_keys, Clock* clock)
    : m_frontend(frontend)
    , m_pace(pace)
    , m_keys(scripted_keys)
    , m_clock(clock != nullptr ? *clock : m_steady_clock)
    , m_frames(cp866_font())
    , m_real_start(m_clock.now_us())
{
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

void Host::present(const Screen& screen)
{
    m_next_present_us = m_emulated_us + present_interval_us;
    ++m_presents;
    m_presented_frame = m_frontend.shows_frames() || m_frame_every_present;
    if (!m_presented_frame)
        return;
    const Frame& frame = m_frames.update(screen);
    m_frontend.present(frame);
    for (Watcher* watcher : m_watchers) {
        if (watcher->sees_every_present())
            watcher->presented(frame, m_emulated_us);
    }
}

const Frame& Host::frame_now(const Screen& screen)
{
    if (m_presented_frame)
        return m_frames.frame();
    m_presented_frame = true;
    return m_frames.update(screen);
}

void Host::keep_pace()
{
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
    keep_pace();
    // The visitor's side is looked at once a present, not once a pass.
    return m_frontend.pump(m_keys, Wait::No, m_frames.frame()) == Input::Stop ? Run::Stop : Run::On;
}

void Host::show(const Screen& screen, std::uint64_t work)
{
    charge_work(work);
    present(screen);
}

Run Host::statement_done(const Screen& screen, std::uint64_t work)
{
    charge_work(work);
    return charge(screen, m_pace.costs.statement_us);
}

void Host::pause_begins(const Screen& screen, std::uint64_t work)
{
    charge_work(work);
    ++m_pauses;
    present(screen);
    for (Watcher* watcher : m_watchers) {
        if (watcher->sees_pause(m_pauses))
            watcher->pause_begins(frame_now(screen), m_pauses, m_emulated_us);
    }
    keep_pace();
}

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

std::optional<Key> Host::next_key(const Screen& screen, std::uint64_t work, KeyRequest request)
{
    charge_work(work);
    present(screen);
    if (!m_watchers.empty()) {
        const Frame& frame = frame_now(screen);
        for (Watcher* watcher : m_watchers)
            watcher->key_awaited(frame, m_emulated_us);
    }
    keep_pace();
    std::optional<Key> key;
    for (;;) {
        if (const auto entry = m_keys.take()) {
            if (!entry->end_of_input) {
                key = entry->key;
                break;
            }
            // End of input closes the keyboard on an empty line only.
            if (request.line_length == 0)
                m_keyboard_closed = true;
            else
                continue;
        }
        if (m_keyboard_closed)
            break;
        const Input input = m_frontend.pump(m_keys, Wait::ForInput, m_frames.frame());
        if (input == Input::Stop || (input == Input::Closed && m_keys.empty()))
            break;
    }
    if (m_pace.pacing == Pacing::Timed) {
        // Time spent waiting for the visitor passes on the emulated clock too.
        const auto real_us = static_cast<double>(m_clock.now_us() - m_real_start);
        m_emulated_us = std::max(m_emulated_us, static_cast<EmulatedUs>(real_us * m_pace.speed_factor));
    }
    return key;
}

void Host::program_ending(const Screen& screen, std::uint64_t work)
{
    charge_work(work);
    if (m_watchers.empty())
        return;
    m_presented_frame = false; // the screen may have changed since the present
    const Frame& frame = frame_now(screen);
    for (Watcher* watcher : m_watchers)
        watcher->program_ends(frame, m_emulated_us);
}

void Host::display_given_back(const Screen& screen, std::string_view report)
{
    m_frontend.give_back(m_frames.update(screen));
    if (!report.empty())
        std::fprintf(stderr, "%.*s\n", static_cast<int>(report.size()), report.data());
    for (Watcher* watcher : m_watchers)
        watcher->finish();
}

} // namespace ormit::platform
