#include "platform/host.hpp"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace ormit::platform {

namespace {
constexpr double present_interval_us = 1.0e6 / 60.0;
}

bool Frontend::can_show(AdapterMode mode) const
{
    return is_text_mode(mode) || mode == AdapterMode::Graphics320 || mode == AdapterMode::Graphics320Mono;
}

Host::Host(Frontend& frontend, PaceSettings pace)
    : m_frontend(frontend)
    , m_pace(pace)
    , m_real_start(std::chrono::steady_clock::now())
{
}

void Host::present(const Screen& screen)
{
    m_last_present_us = m_emulated_us;
    m_frontend.present(screen);
    for (Watcher* watcher : m_watchers)
        watcher->presented(screen, emulated_us());
}

void Host::keep_pace()
{
    if (m_pace.speed_factor <= 0.0)
        return;
    const auto real
        = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - m_real_start).count();
    const double ahead_us = m_emulated_us / m_pace.speed_factor - real;
    if (ahead_us > 1000.0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::micro>(ahead_us));
}

void Host::charge(double us, Screen& screen)
{
    m_emulated_us += us + static_cast<double>(screen.take_work()) * m_pace.costs.work_unit_us;
    if (!m_frontend.poll())
        screen.end_program();
    if (m_emulated_us - m_last_present_us >= present_interval_us) {
        present(screen);
        keep_pace();
    }
}

void Host::show(Screen& screen)
{
    m_emulated_us += static_cast<double>(screen.take_work()) * m_pace.costs.work_unit_us;
    present(screen);
}

void Host::statement_done(Screen& screen) { charge(m_pace.costs.statement_us, screen); }

void Host::pause_begins(Screen& screen)
{
    m_emulated_us += static_cast<double>(screen.take_work()) * m_pace.costs.work_unit_us;
    ++m_pauses;
    for (Watcher* watcher : m_watchers)
        watcher->pause_begins(screen, m_pauses, emulated_us());
    present(screen);
    keep_pace();
}

void Host::pause_pass(Screen& screen) { charge(m_pace.costs.pass_us, screen); }

std::optional<Key> Host::next_key(Screen& screen)
{
    m_emulated_us += static_cast<double>(screen.take_work()) * m_pace.costs.work_unit_us;
    present(screen);
    for (Watcher* watcher : m_watchers)
        watcher->key_awaited(screen, emulated_us());
    keep_pace();
    std::optional<Key> key = m_frontend.wait_key(screen);
    if (m_pace.speed_factor > 0.0) {
        // Time spent waiting for the visitor passes on the emulated clock too.
        const auto real
            = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - m_real_start).count();
        m_emulated_us = std::max(m_emulated_us, real * m_pace.speed_factor);
    }
    return key;
}

void Host::program_ending(Screen& screen)
{
    m_emulated_us += static_cast<double>(screen.take_work()) * m_pace.costs.work_unit_us;
    for (Watcher* watcher : m_watchers)
        watcher->program_ends(screen, emulated_us());
}

void Host::display_given_back(Screen& screen, std::string_view report)
{
    m_frontend.give_back(screen);
    if (!report.empty())
        std::fprintf(stderr, "%.*s\n", static_cast<int>(report.size()), report.data());
    for (Watcher* watcher : m_watchers)
        watcher->finish();
}

} // namespace ormit::platform
