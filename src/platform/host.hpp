#pragma once
// The machine the core runs on, shared by every back end. It keeps the
// emulated clock: statements, passes of counted empty loops and drawing work
// cost emulated time; the screen is presented as that time passes (at most 60
// times an emulated second, and always when a pause begins or a key is
// awaited), and the Host sleeps while the emulated clock is ahead of the real
// one, only where something is due: a picture that changed shows when its
// emulated time comes, a pause or a prompt begins, or the visitor's side has
// not been looked at for a quarter of a second. Each present makes one Frame, which the back end (Frontend) shows and
// every watcher sees. Keys wait in one KeyQueue until the prompt takes them.
// The back end's controls pause the emulated clock and change its speed
// while the program runs: while paused nothing is charged or presented, and
// the real time paused moves the clock's origin on, so the pace goes on
// without a jump.

#include "platform/clock.hpp"
#include "platform/frame.hpp"
#include "platform/frontend.hpp"
#include "platform/key_queue.hpp"
#include "screen/machine.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ormit::platform {

// What the original machine spent, in whole emulated microseconds: an
// interpreted program on a processor of 4.77 MHz, so a microsecond is
// about 4.8 cycles.
//
//   a pass of a counted empty loop   280 us  the interpreter reads NEXT, finds
//                                            its loop, adds the step to a
//                                            single-precision counter and
//                                            compares it with the bound
//   a statement                      150 us  reading and dispatching it, its
//                                            arguments converted
//   a pixel worked out one by one     40 us  a point of a line, an ellipse or
//                                            an arc: its step of the walk, the
//                                            clip test, the bits of its byte
//                                            read, masked and written back
//   a pixel of a flood fill            8 us  tested for the border colour and
//                                            painted, in the fill's scan of a
//                                            run
//   a byte stored whole                2 us  a string store of a byte pattern
//                                            into the adapter's memory, wait
//                                            states included (clearing,
//                                            filled boxes, scrolling)
//   a byte of a block or a glyph      10 us  read, shifted into place,
//                                            combined with the screen's byte
//                                            and written, in a loop of its own
//
// So a frame of the animation lasts about 1/10 s (96 to 102 ms), the still
// picture takes 0.42 s to draw, band after band, and a cycle with Return
// alone 21 s from its prompt to the next (the pace test pins these).
struct PaceCosts {
    EmulatedUs pass_us = 280;
    EmulatedUs statement_us = 150;
    EmulatedUs pixel_us = 40;
    EmulatedUs filled_pixel_us = 8;
    EmulatedUs stored_byte_us = 2;
    EmulatedUs moved_byte_us = 10;
};

// Presents come at most this often on the emulated clock (60 a second).
constexpr EmulatedUs present_interval_us = 16'667;

struct PaceSettings {
    Pacing pacing = Pacing::Timed;
    double speed_factor = 1.0;
    PaceCosts costs {};
};

// How the program runs without anybody at it.
struct UnattendedSettings {
    // At a prompt that no key answers within this long (emulated time),
    // Return is typed; a key typed by a person ends the mode. No value: off.
    std::optional<EmulatedUs> answer_after_us;
    // The program ends at the prompt after this many cycles; 0: never.
    long cycles = 0;
};

// Makes the watcher of a recording into path that starts while the run
// goes; throws PlatformError when it cannot.
using RecordingMaker = std::function<std::unique_ptr<Watcher>(const std::string& path)>;

class Host final : public Machine, public Controls {
public:
    Host(Frontend& frontend, PaceSettings pace, const std::vector<Key>& scripted_keys = {}, Clock* clock = nullptr);
    ~Host() override;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    Host(Host&&) = delete;
    Host& operator=(Host&&) = delete;

    void run_unattended(const UnattendedSettings& settings) { m_unattended = settings; }
    // The unattended mode that a person's key ended comes back once no key
    // has come at a prompt for this long (emulated time).
    void return_unattended_after(EmulatedUs us) { m_return_after_us = us; }
    // The colours the frames show, from the first present on.
    void show_in(const Palette& palette) { m_frames.set_palette(palette); }

    void watch(Watcher& watcher)
    {
        m_watchers.push_back(&watcher);
        m_frame_every_present = m_frame_every_present || watcher.sees_every_present();
    }

    // The back end's key for a recording starts one made by make, taken on
    // as a watcher from then on; the run's end finishes one still going.
    void record_on_demand(RecordingMaker make) { m_make_recording = std::move(make); }

    StartupDisplay startup_display() const override { return m_frontend.startup_display(); }
    const Font& font() const override;
    bool can_show(AdapterMode mode) const override { return m_frontend.can_show(mode); }
    void show(const Screen& screen, Work work) override;
    Run statement_done(const Screen& screen, Work work) override;
    void pause_begins(const Screen& screen, Work work) override;
    Run pause_passes(const Screen& screen, std::uint32_t passes) override;
    std::optional<Key> next_key(const Screen& screen, Work work, KeyRequest request) override;
    void program_ending(const Screen& screen, Work work) override;
    void display_given_back(const Screen& screen, std::string_view report) override;

    void toggle_pause() override;
    void step_speed(int steps) override;
    void step_frame() override;
    // A step from a pause counts as paused.
    State state() const override { return State { m_pace.pacing, m_pace.speed_factor, m_paused || m_stepping }; }
    bool can_record() const override { return static_cast<bool>(m_make_recording); }
    void start_recording(const std::string& path) override;
    bool stop_recording() override;
    bool recording() const override;

    EmulatedUs emulated_us() const { return m_emulated_us; }
    long pauses_begun() const { return m_pauses; }
    long presents() const { return m_presents; }
    // The prompts shown so far: the cycles begun.
    long prompts() const { return m_prompts; }
    bool unattended() const { return m_unattended.answer_after_us.has_value(); }
    // The messages of every watcher that failed.
    std::vector<std::string> failures() const;
    // Every file the watchers wrote whole.
    std::vector<WrittenFile> files_written() const;
    // Writes on standard error one line for each file the watchers wrote,
    // then one for each failure not told there already (a back end that
    // shows nothing has each told at once); true when anything failed.
    // Called once the
    // display is given back, so that the lines follow it (on a terminal,
    // below the text the program left) instead of being drawn over.
    bool report_files() const;
    // The program's end for the watchers, from wherever the display was
    // lost: the frame presented last ends the program (unless the program
    // ended already), every watcher finishes, and the files are reported.
    // The back end runs it through its last words.
    void finish_now();
    // The program's end after a failure that escaped the run (memory running
    // out, say): the display is given back with the frame presented last,
    // every watcher sees the end and finishes (the recording kept, the end
    // shots written) and the files are reported. A part that fails again is
    // passed over, so that the others still end.
    void end_after_failure();

private:
    void charge_work(Work work)
    {
        m_emulated_us += work.pixels * m_pace.costs.pixel_us + work.pixels_filled * m_pace.costs.filled_pixel_us
            + work.bytes_stored * m_pace.costs.stored_byte_us + work.bytes_moved * m_pace.costs.moved_byte_us;
    }
    // Charges us; presents when one is due and answers what the visitor's
    // side says then.
    Run charge(const Screen& screen, EmulatedUs us);
    void present(const Screen& screen);
    // A watcher that failed since the last look is told at once: shown by
    // the back end, or on standard error where it shows nothing.
    void tell_new_failures();
    // The frame of this moment: made by the present just before, or now.
    const Frame& frame_now(const Screen& screen);
    // Waits for a key up to the unattended mode's answer; false when the
    // keyboard closed or the program is to end.
    bool wait_for_key();
    // Waits for a key up to after_us: nobody came when answered is set.
    bool wait_unattended(EmulatedUs after_us, bool& answered);
    void keep_pace();
    // Looks at the back end until the pause ends; false when the program is
    // to end.
    bool hold_while_paused();
    // A step from a pause has come to its end: the pause again.
    void end_step();
    // The real time from which the emulated clock counts, so that it stands
    // where it stands now (or when the pause began) at the present speed.
    void anchor_pace();

    class OnDemand;

    Frontend& m_frontend;
    PaceSettings m_pace;
    RecordingMaker m_make_recording;
    // The recordings started while the run went, each among the watchers
    // from its start on; the last one may still be going.
    std::vector<std::unique_ptr<OnDemand>> m_recordings;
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
    UnattendedSettings m_unattended;
    std::optional<EmulatedUs> m_return_after_us;
    // The unattended mode's answer while a person's key holds it off.
    std::optional<EmulatedUs> m_held_off_answer_us;
    long m_prompts = 0;
    // How far the watchers have come: program_ends seen, finished.
    bool m_watchers_saw_end = false;
    bool m_watchers_finished = false;
    // Whether a frame is made at every present, and whether the last present made one.
    bool m_frame_every_present = false;
    bool m_presented_frame = false;
    // Whether a changed picture or cursor was shown, or a pause begun, since
    // the visitor's side was looked at last.
    bool m_look_due = false;
    // The emulated time the real clock was last kept to.
    EmulatedUs m_paced_at_us = 0;
    bool m_paused = false;
    RealUs m_paused_since = 0;
    // Running on from a pause until the picture changes.
    bool m_stepping = false;
    // The failures told so far, and of them the first ones written on
    // standard error already.
    std::size_t m_failures_told = 0;
    std::size_t m_failures_on_stderr = 0;
};

} // namespace ormit::platform
