#pragma once
// The machine the core runs on, shared by every back end. It keeps the
// emulated clock: statements, passes of counted empty loops and drawing work
// cost emulated time; the screen is presented as that time passes (at most 60
// times an emulated second, and always when a pause begins or a key is
// awaited), and the Host sleeps while the emulated clock is ahead of the real
// one. Each present makes one Frame, which the back end (Frontend) shows and
// every watcher sees. Keys wait in one KeyQueue until the prompt takes them.

#include "platform/clock.hpp"
#include "platform/frame.hpp"
#include "platform/frontend.hpp"
#include "platform/key_queue.hpp"
#include "screen/machine.hpp"

#include <cstdint>
#include <vector>

namespace ormit::platform {

// What the original machine spent, in whole emulated microseconds: an
// interpreted program on a 4.77 MHz processor. A frame of the animation (300
// passes, about 1,000 bytes and pixels written, a dozen statements) lasts
// about 1/8 s, and the still picture takes over a second to draw, band after
// band.
struct PaceCosts {
    EmulatedUs pass_us = 280; // one pass of a counted empty loop
    EmulatedUs work_unit_us = 40; // one pixel written one by one, or one byte written whole
    EmulatedUs statement_us = 150; // interpreting one statement
};

// Presents come at most this often on the emulated clock (60 a second).
constexpr EmulatedUs present_interval_us = 16'667;

enum class Pacing : std::uint8_t {
    Timed, // the emulated clock runs speed_factor times as fast as the real one
    Unlimited, // no waiting at all
};

struct PaceSettings {
    Pacing pacing = Pacing::Timed;
    double speed_factor = 1.0;
    PaceCosts costs {};
};

class Host final : public Machine {
public:
    Host(Frontend& frontend, PaceSettings pace, const std::vector<Key>& scripted_keys = {}, Clock* clock = nullptr);

    void watch(Watcher& watcher)
    {
        m_watchers.push_back(&watcher);
        m_frame_every_present = m_frame_every_present || watcher.sees_every_present();
    }

    StartupDisplay startup_display() const override { return m_frontend.startup_display(); }
    const Font& font() const override;
    bool can_show(AdapterMode mode) const override { return m_frontend.can_show(mode); }
    void show(const Screen& screen, std::uint64_t work) override;
    Run statement_done(const Screen& screen, std::uint64_t work) override;
    void pause_begins(const Screen& screen, std::uint64_t work) override;
    Run pause_passes(const Screen& screen, std::uint32_t passes) override;
    std::optional<Key> next_key(const Screen& screen, std::uint64_t work, KeyRequest request) override;
    void program_ending(const Screen& screen, std::uint64_t work) override;
    void display_given_back(const Screen& screen, std::string_view report) override;

    EmulatedUs emulated_us() const { return m_emulated_us; }
    long pauses_begun() const { return m_pauses; }
    long presents() const { return m_presents; }
    // The messages of every watcher that failed.
    std::vector<std::string> failures() const;

private:
    void charge_work(std::uint64_t work) { m_emulated_us += work * m_pace.costs.work_unit_us; }
    // Charges us; presents when one is due and answers what the visitor's
    // side says then.
    Run charge(const Screen& screen, EmulatedUs us);
    void present(const Screen& screen);
    // The frame of this moment: made by the present just before, or now.
    const Frame& frame_now(const Screen& screen);
    void keep_pace();

    Frontend& m_frontend;
    PaceSettings m_pace;
    KeyQueue m_keys;
    SteadyClock m_steady_clock;
    Clock& m_clock;
    FrameBuilder m_frames;
    std::vector<Watcher*> m_watchers;
    EmulatedUs m_emulated_us = 0;
    EmulatedUs m_next_present_us = 0;
    RealUs m_real_start = 0;
    long m_pauses = 0;
    long m_presents = 0;
    bool m_keyboard_closed = false;
    // Whether a frame is made at every present, and whether the last present made one.
    bool m_frame_every_present = false;
    bool m_presented_frame = false;
};

} // namespace ormit::platform
