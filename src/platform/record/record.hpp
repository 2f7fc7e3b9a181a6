#pragma once
// A recording of the run as an animated GIF, PNG (APNG) or WebP file or a
// WebM video, which plays at the original pace whatever the speed. The Host hands every
// present over with its emulated time:
//
//   Frame -> recorded picture (colour numbers, the rows that changed scaled
//            up by whole-row copies) -> pending frame (its start, the key
//            wait, the cursor) -> the rectangle that changed against what a
//            viewer sees, unchanged pixels transparent -> held frame (a frame
//            equal to the one before only lengthens it) -> RecordWriter
//
// A screen equal to the one before only makes the frame before longer. A
// frame shorter than two hundredths of a second (browsers ignore shorter
// delays) is overwritten by the next one. A screen on which the program
// waits for a key is held for at least key_wait_hold_us, so a run with
// scripted keys still shows its prompts; the cursor blinks on it as in the
// window, and so does the inverted cell of a prompt on the graphics screen. Frames go into the file as they are closed;
// only the picture a viewer sees, the latest screen and one held frame are kept, however long the recording. The file
// is renamed into place when the program has ended; until then it is, after every frame, a whole recording of the
// frames so far, which is what a killed run leaves under the temporary name.

#include "platform/changes.hpp"
#include "platform/error.hpp"
#include "platform/files.hpp"
#include "platform/frontend.hpp"
#include "platform/record/writer.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ormit::platform {

constexpr EmulatedUs key_wait_hold_us = 1'500'000;
constexpr int max_record_scale = 8;

enum class RecordFormat : std::uint8_t { Gif, Png, Webp, Webm };

// A format with the file name ending that asks for it and its name in
// messages: what the options, their help and the completion offer.
struct RecordFormatEntry {
    RecordFormat format;
    std::string_view ending; // in lower case, with its point
    const char* name;
};
// Every format, in the order they are offered.
std::span<const RecordFormatEntry> record_formats();

// The format a file name's ending asks for (an ending of record_formats in
// any case, after a name).
std::optional<RecordFormat> record_format_of(std::string_view path);
// Whether this build can write recordings in that format.
bool can_record(RecordFormat format);
const char* record_format_name(RecordFormat format);

// Square pixels (8:5, 640 x 400 at scale 1) or the original monitor's 4:3
// (640 x 480 at scale 1, 200 rows shown as 240 for every 320 columns).
enum class RecordAspect : std::uint8_t { Square, FourThree };
// Frames: one recorded frame for each frame of the animation, taken when its
// pause begins (what was drawn in between is not shown). Screen: every state
// shown, as the window showed it.
enum class RecordFrames : std::uint8_t { Frames, Screen };
// Beginning: from the first screen to the end of the run. Still: from the
// finished still picture (the first pause) until the program next waits for
// a key, for a loop of the animation alone.
enum class RecordStart : std::uint8_t { Beginning, Still };

struct RecordSettings {
    int scale = 1;
    RecordAspect aspect = RecordAspect::Square;
    RecordFrames frames = RecordFrames::Frames;
    RecordStart start = RecordStart::Beginning;
    // One pixel for each dot of the 320-dot screens, whatever the scale and
    // the aspect: 320 x 200, a quarter of the smallest recording, for checks
    // that read every pixel of every frame. A 640-dot screen shows its left
    // half.
    bool one_pixel_a_dot = false;
};

// The size of a recording: 640 * scale by 400 * scale (square) or
// 480 * scale (4:3) pixels.
int recorded_width(int scale);
int recorded_height(int scale, RecordAspect aspect);

// The screen as a recording shows it, in colour numbers (the palette holds
// the 16 RGB of Frame::palette): every dot kept, the 320-dot screens two
// pixels across for each dot, the 640-dot text screen one, each times scale;
// dot row r shown on recorded rows [r * height / 200, (r + 1) * height / 200):
// two each at square scale 1; at 4:3 as evenly as whole rows allow (at scale
// 1 three of every five twice and two three times, exact at scale 5). The
// cursor is not drawn.
Picture recorded_picture(const Frame& frame, int scale, RecordAspect aspect);

class RecordWriter;

class Recorder final : public Watcher {
public:
    // The format follows the path's ending (see record_format_of); throws
    // PlatformError when there is none or this build cannot write it.
    // palette: the colours of the file; no value: the frame's.
    Recorder(std::string path, RecordSettings settings = {}, std::optional<Palette> palette = {});
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void presented(const Frame& frame, EmulatedUs at) override;
    void key_awaited(const Frame& frame, EmulatedUs at) override;
    void pause_begins(const Frame& frame, long pause, EmulatedUs at) override;
    void program_ends(const Frame& frame, EmulatedUs at) override;
    void finish() override;

    // What failed (encoding or writing the file).
    std::vector<std::string> failures() const override { return m_failures; }
    // The recording, once it is renamed into place.
    std::vector<WrittenFile> files_written() const override { return m_written; }

private:
    // The mark of a prompt on the graphics screen: a cell that the program
    // shows inverted, and the cell's recorded pixels without it.
    struct CellMark {
        int top = 0; // recorded rows top..end-1, pixels left..left+width-1
        int end = 0;
        int left = 0;
        int width = 0;
        int first_dot_row = 0;
        std::vector<std::uint8_t> unmarked;
    };
    struct Pending {
        std::int64_t start_us = 0; // on the recording's own clock
        bool key_awaited = false;
        CursorMark cursor;
        std::int64_t cursor_since_us = 0; // the blink counts from here
        std::optional<CellMark> cell_mark; // blinks while a key is awaited
    };
    // A frame written once the next differs: its rectangle, its pixels
    // (colour numbers, or transparent_pixel), its delay.
    struct Held {
        Rect rect;
        std::vector<std::uint8_t> pixels;
        int delay_cs = 0;
    };

    // Adds what changed on a frame to what changed since the screen was
    // taken last.
    void note(const Frame& frame);
    // The frame becomes the latest screen of the recording.
    void take(const Frame& frame, EmulatedUs at);
    void render_changed_rows(const Frame& frame);
    // When the pending frame ends, given the time of the next screen.
    std::int64_t end_of_pending(std::int64_t now_us);
    // Closes the pending frame at end_us, the cursor blinking on it.
    void close_pending(std::int64_t end_us);
    void emit(int delay_cs);
    void choose_transparent(Held& held, bool first);
    void write_held();
    void close_last(std::int64_t now_us);
    void fail(const std::string& message);
    // Draws the pending frame's cursor into the latest screen, or puts back
    // what it covered.
    void show_cursor(bool shown);
    // The mark of the graphics screen's prompt at the text cursor of frame.
    CellMark cell_mark_of(const Frame& frame) const;
    // Takes the pending frame's cell mark away from the latest screen, or
    // puts it back.
    void swap_cell_mark();
    void open_file();

    std::string m_path;
    RecordFormat m_format;
    RecordSettings m_settings;
    int m_width;
    int m_height;
    // The first recorded row of each dot row, and one past the last.
    std::array<int, screen_height + 1> m_first_row {};
    // Recorded pixels across for each dot of the screen taken last.
    int m_dot_width = 2;
    Palette m_palette = adapter_palette;
    std::optional<Palette> m_chosen_palette;

    // The latest screen (the pending frame's picture) and what a viewer sees
    // after the frames given to the writer and the held one.
    std::vector<std::uint8_t> m_screen;
    ShownPicture m_shown;
    // Dot rows of m_screen that may differ from m_shown.
    std::array<bool, screen_height> m_dirty {};
    std::vector<std::uint8_t> m_under_cursor;
    std::vector<std::uint8_t> m_came_from;

    // What changed on the frames presented since the screen was taken last.
    std::array<bool, screen_height> m_changed {};
    bool m_everything_changed = true;
    bool m_anything_changed = true;
    std::uint64_t m_noted = 0;

    std::optional<Pending> m_pending;
    std::optional<Held> m_held;
    std::optional<PendingFile> m_file;
    std::unique_ptr<RecordWriter> m_writer;
    bool m_in_animation = false;
    bool m_started;
    // The recording's clock runs ahead of the emulated one by the time that
    // held screens added.
    std::int64_t m_shift_us = 0;
    // The frames given to the writer.
    long m_frames = 0;
    bool m_finished = false;
    bool m_failed = false;
    std::vector<std::string> m_failures;
    std::vector<WrittenFile> m_written;
};

} // namespace ormit::platform
