#include "platform/record/record.hpp"

#include "platform/files.hpp"
#include "platform/utf8.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace ormit::platform {

namespace {

constexpr int min_delay_cs = 2;
constexpr std::int64_t blink_us = std::int64_t { cursor_blink_ms } * 1000;
constexpr int dots_per_cell = 8;
constexpr int recorded_base_width = 640;

// Hundredths of a second on the recording's clock, rounded, so that the
// delays add up to the whole time however the frames fall.
std::int64_t centiseconds(std::int64_t us) { return (us + 5000) / 10000; }

constexpr RecordFormatEntry format_table[] = {
    { RecordFormat::Gif, ".gif", "GIF" },
    { RecordFormat::Png, ".png", "animated PNG" },
    { RecordFormat::Webp, ".webp", "WebP" },
    { RecordFormat::Webm, ".webm", "WebM" },
};

std::array<int, screen_height + 1> first_rows(int height)
{
    std::array<int, screen_height + 1> rows {};
    for (int r = 0; r <= screen_height; ++r)
        rows[static_cast<std::size_t>(r)] = (r * height + screen_height - 1) / screen_height;
    return rows;
}

// One dot row as K pixels a dot, through the colour number of each index.
template<int K> void widen(const std::uint8_t* dots, int count, const std::uint8_t* numbers, std::uint8_t* out)
{
    for (int i = 0; i < count; ++i) {
        const std::uint8_t colour = numbers[dots[i]];
        for (int k = 0; k < K; ++k)
            out[i * K + k] = colour;
    }
}

void widen_any(const std::uint8_t* dots, int count, const std::uint8_t* numbers, std::uint8_t* out, int across)
{
    switch (across) {
    case 1: widen<1>(dots, count, numbers, out); break;
    case 2: widen<2>(dots, count, numbers, out); break;
    case 4: widen<4>(dots, count, numbers, out); break;
    default:
        for (int i = 0; i < count; ++i)
            std::fill_n(out + static_cast<std::ptrdiff_t>(i) * across, across, numbers[dots[i]]);
    }
}

// Draws dot row r of the frame into its recorded rows: the first one widened,
// the others copied whole.
void render_dot_row(
    const Frame& frame, int r, int width, const std::array<int, screen_height + 1>& first_row, std::uint8_t* picture)
{
    const Picture& dots = frame.dots;
    // A screen wider than the picture shows as many dots as fit.
    const int across = std::max(1, width / dots.width);
    const int top = first_row[static_cast<std::size_t>(r)];
    const int end = first_row[static_cast<std::size_t>(r) + 1];
    std::uint8_t* out = picture + static_cast<std::ptrdiff_t>(top) * width;
    widen_any(&dots.indices[static_cast<std::size_t>(r * dots.width)], std::min(dots.width, width / across),
        frame.colour_numbers.data(), out, across);
    for (int y = top + 1; y < end; ++y)
        std::memcpy(picture + static_cast<std::ptrdiff_t>(y) * width, out, static_cast<std::size_t>(width));
}

// One step of the choice of transparent pixels. What counts is how many
// more colour changes the pixels so far need when the last one is written
// as transparent than when it is written as itself: -1, 0 or 1 (states 0 to
// 2), or state 3 when it cannot be transparent. Indexed by state, whether
// the pixel's colour differs from the one before, and whether a viewer
// already sees it; came_from as Recorder::choose_transparent reads it.
struct TransparencyStep {
    std::uint8_t next = 0;
    std::uint8_t came_from = 0;
};
constexpr std::uint8_t unreachable_state = 3;
constexpr std::array<TransparencyStep, 16> transparency_steps = [] {
    std::array<TransparencyStep, 16> steps {};
    for (int state = 0; state < 4; ++state) {
        for (int differs = 0; differs < 2; ++differs) {
            for (int seen = 0; seen < 2; ++seen) {
                const bool reachable = state != unreachable_state;
                const int lead = state - 1; // transparent's count less itself's
                // Written as itself: after itself it costs differs more,
                // after a transparent one lead + 1; ties keep itself.
                const bool itself_after_transparent = reachable && differs == 1 && lead == -1;
                const int itself = differs - (itself_after_transparent ? 1 : 0);
                int next = unreachable_state;
                bool transparent_after_transparent = false;
                if (seen == 1) {
                    // Written as transparent: after a transparent one it
                    // costs nothing, after itself one; ties go to staying.
                    transparent_after_transparent = reachable;
                    const int transparent = reachable ? std::min(lead, 1) : 1;
                    next = transparent - itself + 1;
                }
                steps[static_cast<std::size_t>(state * 4 + differs * 2 + seen)] = TransparencyStep {
                    static_cast<std::uint8_t>(next),
                    static_cast<std::uint8_t>(
                        (itself_after_transparent ? 1 : 0) | (transparent_after_transparent ? 2 : 0)),
                };
            }
        }
    }
    return steps;
}();

} // namespace

std::span<const RecordFormatEntry> record_formats() { return format_table; }

std::optional<RecordFormat> record_format_of(std::string_view path)
{
    for (const RecordFormatEntry& entry : format_table) {
        if (name_ends_with(path, entry.ending))
            return entry.format;
    }
    return std::nullopt;
}

bool can_record(RecordFormat format)
{
    switch (format) {
    case RecordFormat::Gif: return can_write_gif_recording();
    case RecordFormat::Png: return can_write_png_recording();
    case RecordFormat::Webp: return can_write_webp_recording();
    case RecordFormat::Webm: return can_write_webm_recording();
    }
    return false;
}

const char* record_format_name(RecordFormat format)
{
    for (const RecordFormatEntry& entry : format_table) {
        if (entry.format == format)
            return entry.name;
    }
    return "";
}

int recorded_width(int scale) { return recorded_base_width * scale; }

int recorded_height(int scale, RecordAspect aspect) { return (aspect == RecordAspect::Square ? 400 : 480) * scale; }

Picture recorded_picture(const Frame& frame, int scale, RecordAspect aspect)
{
    Picture out { recorded_width(scale), recorded_height(scale, aspect), {}, {} };
    out.palette.assign(frame.palette.begin(), frame.palette.end());
    out.indices.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    const auto first_row = first_rows(out.height);
    for (int r = 0; r < screen_height; ++r)
        render_dot_row(frame, r, out.width, first_row, out.indices.data());
    return out;
}

void write_bytes(std::FILE* file, const void* data, std::size_t size)
{
    if (size != 0 && std::fwrite(data, 1, size, file) != size)
        throw PlatformError(std::strerror(errno != 0 ? errno : EIO));
}

Recorder::Recorder(std::string path, RecordSettings settings, std::optional<Palette> palette)
    : m_path(std::move(path))
    , m_format(record_format_of(m_path).value_or(RecordFormat::Gif))
    , m_settings(settings)
    , m_chosen_palette(palette)
    , m_started(settings.start == RecordStart::Beginning)
{
    if (!record_format_of(m_path))
        throw PlatformError(
            "cannot record " + shown_text(m_path) + ": write a name ending in .gif, .png, .webp or .webm");
    if (!can_record(m_format))
        throw PlatformError("cannot record " + shown_text(m_path) + ": this build records no "
            + record_format_name(m_format) + " files");
    m_settings.scale = std::clamp(m_settings.scale, 1, max_record_scale);
    m_width = m_settings.one_pixel_a_dot ? screen_width : recorded_width(m_settings.scale);
    m_height = m_settings.one_pixel_a_dot ? screen_height : recorded_height(m_settings.scale, m_settings.aspect);
    m_first_row = first_rows(m_height);
    m_screen.resize(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height));
}

Recorder::~Recorder() = default;

void Recorder::fail(const std::string& message)
{
    if (!m_failed)
        m_failures.push_back(message);
    m_failed = true;
    // Nothing more goes into the file, and what it holds is not kept: its
    // temporary goes now, so a full disk has room again for the shots.
    m_writer.reset();
    m_file.reset();
}

void Recorder::note(const Frame& frame)
{
    if (frame.number == m_noted)
        return;
    m_noted = frame.number;
    m_everything_changed = m_everything_changed || frame.everything_changed;
    m_anything_changed = m_anything_changed || frame.picture_changed || frame.cursor_changed;
    for (std::size_t r = 0; r < m_changed.size(); ++r)
        m_changed[r] = m_changed[r] || frame.changed_rows[r] != 0;
}

void Recorder::render_changed_rows(const Frame& frame)
{
    m_palette = m_chosen_palette.value_or(frame.palette);
    m_dot_width = std::max(1, m_width / frame.dots.width);
    for (int r = 0; r < screen_height; ++r) {
        const auto row = static_cast<std::size_t>(r);
        if (!m_everything_changed && !m_changed[row])
            continue;
        render_dot_row(frame, r, m_width, m_first_row, m_screen.data());
        m_dirty[row] = true;
        m_changed[row] = false;
    }
    m_everything_changed = false;
    m_anything_changed = false;
}

std::int64_t Recorder::end_of_pending(std::int64_t now_us)
{
    const std::int64_t held_until = m_pending->start_us + static_cast<std::int64_t>(key_wait_hold_us);
    if (m_pending->key_awaited && now_us < held_until) {
        m_shift_us += held_until - now_us;
        return held_until;
    }
    return now_us;
}

void Recorder::take(const Frame& frame, EmulatedUs at)
{
    if (m_pending && !m_anything_changed)
        return;
    const std::int64_t now_us = static_cast<std::int64_t>(at) + m_shift_us;
    if (!m_pending) {
        render_changed_rows(frame);
        m_pending = Pending { now_us, false, frame.cursor, now_us, {} };
        return;
    }
    const std::int64_t end_us = end_of_pending(now_us);
    if (centiseconds(end_us) - centiseconds(m_pending->start_us) >= min_delay_cs) {
        close_pending(end_us);
        const Pending before = *m_pending;
        m_pending = Pending { end_us, false, frame.cursor,
            frame.cursor == before.cursor ? before.cursor_since_us : end_us, {} };
    } else {
        // Too short to be seen: the new screen takes this frame's place.
        m_pending->key_awaited = false;
        m_pending->cell_mark.reset();
        if (frame.cursor != m_pending->cursor) {
            m_pending->cursor = frame.cursor;
            m_pending->cursor_since_us = m_pending->start_us;
        }
    }
    render_changed_rows(frame);
}

void Recorder::show_cursor(bool shown)
{
    const CursorMark& mark = m_pending->cursor;
    const int left = (mark.column - 1) * dots_per_cell * m_dot_width;
    const int width = std::min(dots_per_cell * m_dot_width, m_width - left);
    const int first_dot_row = (mark.row - 1) * dots_per_cell + 6;
    const int top = m_first_row[static_cast<std::size_t>(first_dot_row)];
    const int end = m_first_row[static_cast<std::size_t>(first_dot_row) + 2];
    if (width <= 0)
        return;
    if (shown)
        m_under_cursor.resize(static_cast<std::size_t>((end - top) * width));
    for (int y = top; y < end; ++y) {
        std::uint8_t* row = &m_screen[static_cast<std::size_t>(y * m_width + left)];
        std::uint8_t* saved = &m_under_cursor[static_cast<std::size_t>((y - top) * width)];
        if (shown) {
            std::memcpy(saved, row, static_cast<std::size_t>(width));
            std::fill_n(row, width, mark.colour);
        } else {
            std::memcpy(row, saved, static_cast<std::size_t>(width));
        }
    }
    m_dirty[static_cast<std::size_t>(first_dot_row)] = true;
    m_dirty[static_cast<std::size_t>(first_dot_row) + 1] = true;
}

Recorder::CellMark Recorder::cell_mark_of(const Frame& frame) const
{
    const TextCursor at = frame.text_cursor;
    CellMark mark;
    const int columns = frame.dots.width / dots_per_cell;
    if (!frame.cell_marked || frame.colour_numbers.size() != 4 || at.row < 1 || at.row > text_rows || at.column < 1
        || at.column > columns)
        return mark;
    mark.first_dot_row = (at.row - 1) * dots_per_cell;
    mark.top = m_first_row[static_cast<std::size_t>(mark.first_dot_row)];
    mark.end = m_first_row[static_cast<std::size_t>(mark.first_dot_row + dots_per_cell)];
    mark.left = (at.column - 1) * dots_per_cell * m_dot_width;
    mark.width = dots_per_cell * m_dot_width;
    mark.unmarked.reserve(static_cast<std::size_t>((mark.end - mark.top) * mark.width));
    for (int r = mark.first_dot_row; r < mark.first_dot_row + dots_per_cell; ++r) {
        const std::uint8_t* dots
            = &frame.dots.indices[static_cast<std::size_t>(r * frame.dots.width + (at.column - 1) * dots_per_cell)];
        for (int y = m_first_row[static_cast<std::size_t>(r)]; y < m_first_row[static_cast<std::size_t>(r) + 1]; ++y)
            for (int x = 0; x < mark.width; ++x)
                mark.unmarked.push_back(frame.colour_numbers[3U - (dots[x / m_dot_width] & 3U)]);
    }
    return mark;
}

void Recorder::swap_cell_mark()
{
    CellMark& mark = *m_pending->cell_mark;
    for (int y = mark.top; y < mark.end; ++y) {
        std::uint8_t* row = &m_screen[static_cast<std::size_t>(y * m_width + mark.left)];
        std::swap_ranges(row, row + mark.width, &mark.unmarked[static_cast<std::size_t>((y - mark.top) * mark.width)]);
    }
    for (int r = mark.first_dot_row; r < mark.first_dot_row + dots_per_cell; ++r)
        m_dirty[static_cast<std::size_t>(r)] = true;
}

void Recorder::close_pending(std::int64_t end_us)
{
    const Pending& pending = *m_pending;
    const bool cell_mark = pending.cell_mark && !pending.cell_mark->unmarked.empty();
    if (!pending.cursor.shown && !cell_mark) {
        emit(static_cast<int>(centiseconds(end_us) - centiseconds(pending.start_us)));
        return;
    }
    // The text cursor is drawn in for its on phases; the cell mark, which
    // the screen holds, is taken out for its off phases.
    const auto change = [&](bool on) { return pending.cursor.shown == on; };
    const auto toggle = [&](bool in) {
        if (pending.cursor.shown)
            show_cursor(in);
        else
            swap_cell_mark();
    };
    // It blinks from the moment it appeared: on, off, on...; a phase too
    // short to be seen joins the one before.
    std::int64_t from_us = pending.start_us;
    while (from_us < end_us) {
        const std::int64_t phase = (from_us - pending.cursor_since_us) / blink_us;
        std::int64_t to_us = std::min(end_us, pending.cursor_since_us + (phase + 1) * blink_us);
        while (to_us < end_us
            && (centiseconds(to_us) - centiseconds(from_us) < min_delay_cs
                || centiseconds(end_us) - centiseconds(to_us) < min_delay_cs))
            to_us = std::min(end_us, to_us + blink_us);
        const bool on = phase % 2 == 0;
        if (change(on))
            toggle(true);
        emit(static_cast<int>(centiseconds(to_us) - centiseconds(from_us)));
        if (change(on))
            toggle(false);
        from_us = to_us;
    }
}

void Recorder::open_file()
{
    m_file.emplace(m_path);
    switch (m_format) {
    case RecordFormat::Gif: m_writer = make_gif_writer(m_file->stream(), m_width, m_height, m_palette); break;
    case RecordFormat::Png: m_writer = make_png_writer(m_file->stream(), m_width, m_height, m_palette); break;
    case RecordFormat::Webp: m_writer = make_webp_writer(m_file->stream(), m_width, m_height, m_palette); break;
    case RecordFormat::Webm: m_writer = make_webm_writer(m_file->stream(), m_width, m_height, m_palette); break;
    }
}

void Recorder::write_held()
{
    if (!m_held || m_failed)
        return;
    try {
        if (!m_writer)
            open_file();
    } catch (const PlatformError& error) {
        fail(error.what());
        return;
    }
    try {
        m_writer->add(m_held->rect, m_held->pixels.data(), m_held->delay_cs);
        // Each frame reaches the system as it is written, so a killed run
        // leaves every frame so far in the temporary, which the writer
        // keeps a whole file.
        if (std::fflush(m_file->stream()) != 0)
            throw PlatformError(std::strerror(errno));
        ++m_frames;
    } catch (const PlatformError& error) {
        fail("cannot write the recording " + shown_text(m_path) + ": " + error.what());
    }
    m_held.reset();
}

// The rectangle of the latest screen that differs from what a viewer sees,
// unchanged pixels in it transparent, becomes the held frame; a screen equal
// to what is seen only lengthens the held frame.
void Recorder::emit(int delay_cs)
{
    if (m_failed)
        return;
    const bool first = !m_shown.holds(m_width, m_height);
    int left = m_width;
    int right = -1;
    int top = m_height;
    int bottom = -1;
    for (int r = 0; r < screen_height; ++r) {
        const auto row = static_cast<std::size_t>(r);
        if (!m_dirty[row] && !first)
            continue;
        m_dirty[row] = false;
        // The recorded rows of a dot row are alike: the first stands for all.
        const int y = m_first_row[row];
        if (!first) {
            const ColumnSpan span = m_shown.changed_in_row(m_screen.data(), y);
            if (span.empty())
                continue;
            left = std::min(left, span.first);
            right = std::max(right, span.last);
        } else {
            left = 0;
            right = m_width - 1;
        }
        top = std::min(top, y);
        bottom = std::max(bottom, m_first_row[row + 1] - 1);
    }
    if (right < 0) {
        // Nothing changed: the held frame lasts longer.
        while (delay_cs > 0) {
            if (m_held && m_held->delay_cs < max_frame_delay_cs) {
                const int added = std::min(delay_cs, max_frame_delay_cs - m_held->delay_cs);
                m_held->delay_cs += added;
                delay_cs -= added;
                continue;
            }
            write_held();
            m_held = Held { Rect { 0, 0, 1, 1 }, { transparent_pixel }, 0 };
        }
        return;
    }
    write_held();
    Held held { Rect { left, top, right - left + 1, bottom - top + 1 }, {}, std::min(delay_cs, max_frame_delay_cs) };
    held.pixels.resize(static_cast<std::size_t>(held.rect.width) * static_cast<std::size_t>(held.rect.height));
    choose_transparent(held, first);
    if (first)
        m_shown.show_all(m_screen.data(), m_width, m_height);
    else
        m_shown.show(m_screen.data(), held.rect);
    m_held = std::move(held);
    if (delay_cs > max_frame_delay_cs)
        emit(delay_cs - max_frame_delay_cs);
}

// Each pixel of the rectangle that a viewer already sees may be written as
// itself or as transparent; the choice that gives the fewest changes from
// one pixel to the next (row after row, as the encoders read them) makes
// the longest runs, which every format compresses best. Found by a pass over
// the pixels with two states (the last pixel written as itself, or as
// transparent) and a pass back through the choices; ties go to transparent.
void Recorder::choose_transparent(Held& held, bool first)
{
    const Rect& rect = held.rect;
    const std::size_t count = held.pixels.size();
    std::uint8_t* out = held.pixels.data();
    for (int y = 0; y < rect.height; ++y) {
        const auto start = static_cast<std::size_t>((rect.y + y) * m_width + rect.x);
        std::memcpy(out + static_cast<std::size_t>(y) * static_cast<std::size_t>(rect.width), &m_screen[start],
            static_cast<std::size_t>(rect.width));
    }
    if (first)
        return;
    // came_from[i]: bit 0, the state before pixel i when it is written as
    // itself; bit 1, when transparent (1: the one before was transparent).
    m_came_from.resize(count);
    // Through local pointers, which no store of a pixel can alias.
    std::uint8_t* const came_from = m_came_from.data();
    const std::uint8_t* const shown = m_shown.pixels();
    const int width = m_width;
    std::uint8_t state = unreachable_state;
    std::uint8_t before = out[0];
    std::size_t i = 0;
    for (int y = 0; y < rect.height; ++y) {
        const auto start = static_cast<std::size_t>((rect.y + y) * width + rect.x);
        const std::uint8_t* seen = shown + start;
        for (int x = 0; x < rect.width; ++x, ++i) {
            const std::uint8_t colour = out[i];
            if (colour == before && seen[x] == colour && state != unreachable_state) {
                // Along a run of one colour that is seen already nothing
                // changes: the quick way through the common case.
                came_from[i] = 2;
                continue;
            }
            const TransparencyStep step = transparency_steps[static_cast<std::size_t>(
                state * 4 + (before != colour ? 2 : 0) + (seen[x] == colour ? 1 : 0))];
            came_from[i] = step.came_from;
            state = step.next;
            before = colour;
        }
    }
    bool transparent = state <= 1;
    for (std::size_t k = count; k-- > 0;) {
        const bool previous_transparent = (came_from[k] & (transparent ? 2 : 1)) != 0;
        if (transparent)
            out[k] = transparent_pixel;
        transparent = previous_transparent;
    }
}

void Recorder::presented(const Frame& frame, EmulatedUs at)
{
    if (m_finished)
        return;
    note(frame);
    if (!m_started || (m_settings.frames == RecordFrames::Frames && m_in_animation))
        return;
    take(frame, at);
}

void Recorder::pause_begins(const Frame& frame, long, EmulatedUs at)
{
    if (m_finished)
        return;
    note(frame);
    m_started = true;
    m_in_animation = true;
    take(frame, at);
}

void Recorder::key_awaited(const Frame& frame, EmulatedUs at)
{
    if (m_finished)
        return;
    note(frame);
    m_in_animation = false;
    if (!m_started)
        return;
    if (m_settings.start == RecordStart::Still) {
        // The animation is over; the screen that waits is not part of it.
        const std::int64_t now_us = static_cast<std::int64_t>(at) + m_shift_us;
        if (m_pending && m_held && m_pending->start_us >= now_us)
            m_pending.reset();
        close_last(now_us);
        return;
    }
    take(frame, at);
    if (m_pending) {
        m_pending->key_awaited = true;
        if (frame.cell_marked && !m_pending->cell_mark) {
            m_pending->cell_mark = cell_mark_of(frame);
            m_pending->cursor_since_us = m_pending->start_us;
        }
    }
}

void Recorder::close_last(std::int64_t now_us)
{
    if (m_pending) {
        const std::int64_t end_us = end_of_pending(now_us);
        // The last screen lasts 2/100 s at least.
        close_pending(std::max(end_us, m_pending->start_us + std::int64_t { min_delay_cs } * 10000));
        m_pending.reset();
    }
    write_held();
    m_finished = true;
    if (m_failed || !m_writer)
        return;
    try {
        m_writer->close();
    } catch (const PlatformError& error) {
        fail("cannot write the recording " + shown_text(m_path) + ": " + error.what());
    }
}

void Recorder::program_ends(const Frame& frame, EmulatedUs at)
{
    if (m_finished)
        return;
    note(frame);
    m_in_animation = false;
    if (m_started) {
        take(frame, at);
        close_last(static_cast<std::int64_t>(at) + m_shift_us);
    }
    m_finished = true;
}

void Recorder::finish()
{
    if (!m_finished)
        close_last(m_pending ? m_pending->start_us : 0);
    if (m_failed)
        return;
    if (!m_file) {
        fail("nothing was shown to record in " + shown_text(m_path));
        return;
    }
    try {
        m_file->commit();
    } catch (const PlatformError& error) {
        fail(error.what());
        return;
    }
    m_written.push_back(
        WrittenFile { WrittenFile::Kind::Recording, m_path, m_width, m_height, WrittenFile::Unit::Pixels, m_frames });
}

} // namespace ormit::platform
