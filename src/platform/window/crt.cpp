/*
 * Turns a picture of palette indices into ARGB pixels that look like a cathode ray tube's: soft
 * dots, beams that light the rows beside them, a bloom and a colour mask. The first update, or one
 * with a new size or palette, builds lookup tables for the output's columns and rows and draws
 * everything. Later updates compare the indices with the kept copy, then refresh the blurred and
 * bloom lines of the rows affected, and only then redraw the output rows that read those lines.
 * The lines are already as wide as the output but have one row per row of dots, so drawing only
 * has to combine rows.
 */
#include "platform/window/crt.hpp"

#include <algorithm>
#include <cmath>

namespace ormit::platform {

namespace {

constexpr std::uint32_t channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFU; }

constexpr std::uint32_t argb(Rgb rgb)
{
    return 0xFF000000U | static_cast<std::uint32_t>(rgb.r) << 16 | static_cast<std::uint32_t>(rgb.g) << 8 | rgb.b;
}

// a and b mixed, b at weight/256.
constexpr std::uint32_t mix(std::uint32_t a, std::uint32_t b, int weight)
{
    // The weight must lie in 0 to 256, or the unsigned 256 - w wraps. The 128 rounds to nearest:
    // 200 and 100 at weight 64 give (38400 + 6400 + 128) >> 8 = 175.
    std::uint32_t out = 0xFF000000U;
    const auto w = static_cast<std::uint32_t>(weight);
    for (const int shift : { 16, 8, 0 })
        out |= ((channel(a, shift) * (256 - w) + channel(b, shift) * w + 128) >> 8) << shift;
    return out;
}

int rounded(double value) { return static_cast<int>(std::lround(value)); }

} // namespace

// Rebuilds all that depends on the sizes, the palette or the parameters. The tables come first,
// then the blurred and bloom lines made with them, and the pixels last, since draw reads both.
void CrtLook::reset(const Picture& picture, int width, int height)
{
    m_picture = picture;
    m_width = width;
    m_height = height;
    m_colours.clear();
    for (const Rgb rgb : picture.palette)
        m_colours.push_back(argb(rgb));
    // Any 8-bit index then finds a colour: those past the palette's end are opaque black.
    m_colours.resize(256, 0xFF000000U);
    const CrtParameters& p = m_parameters;

    const int dots = picture.width;
    m_columns.assign(static_cast<std::size_t>(width), Column {});
    // The extra entry past the last dot holds the width, so that it can serve as the end of a
    // range of columns.
    m_first_column.assign(static_cast<std::size_t>(dots) + 1, width);
    for (int x = width - 1; x >= 0; --x) {
        // The pixel's centre, measured in dots: with 640 dots on 1280 pixels, pixel 0 is at 0.25
        // and pixel 1 at 0.75, both in dot 0.
        const double at = (x + 0.5) * dots / width;
        const int dot = std::min(dots - 1, static_cast<int>(at));
        const double inside = at - dot;
        // Away from a dot's edges the weight 0 leaves its colour pure. Within half the blur of an
        // edge the neighbour comes in, up to 128 (half and half) on the edge itself, so both sides
        // meet at the same mix. A blur of 0 takes neither branch, and so never divides by it.
        Column column { dot, dot, 0 };
        if (inside < p.blur / 2 && dot > 0)
            column = Column { dot, dot - 1, rounded((p.blur / 2 - inside) / p.blur * 256) };
        else if (inside > 1 - p.blur / 2 && dot + 1 < dots)
            column = Column { dot, dot + 1, rounded((inside - (1 - p.blur / 2)) / p.blur * 256) };
        m_columns[static_cast<std::size_t>(x)] = column;
        // Going from right to left, the last write for a dot is its leftmost pixel.
        m_first_column[static_cast<std::size_t>(dot)] = x;
    }
    // When the output is narrower than the picture, some dots hold no pixel's centre; they take
    // the first column of the next dot that does.
    for (int dot = dots - 1; dot >= 0; --dot)
        m_first_column[static_cast<std::size_t>(dot)] = std::min(
            m_first_column[static_cast<std::size_t>(dot)], m_first_column[static_cast<std::size_t>(dot) + 1]);

    const int rows = picture.height;
    m_rows.assign(static_cast<std::size_t>(height), Row {});
    for (int y = 0; y < height; ++y) {
        Row& row = m_rows[static_cast<std::size_t>(y)];
        const double at = (y + 0.5) * rows / height - 0.5; // in rows of dots, 0 at the first's centre
        row.nearest = std::clamp(rounded(at), 0, rows - 1);
        for (int tap = 0; tap < 3; ++tap) {
            const double distance = at - (row.nearest + tap - 1);
            for (int value = 0; value < 256; ++value) {
                const double level = value / 255.0;
                const double spread = p.beam_dark + (p.beam_bright - p.beam_dark) * level;
                const double light = p.gain * value * std::exp(-distance * distance / (2 * spread * spread));
                // Kept in sixteenths of a level, so that small contributions survive until draw
                // adds them. To fit 16 bits, gain times 255 must stay below 4096.
                row.beam[static_cast<std::size_t>(tap)][static_cast<std::size_t>(value)]
                    = static_cast<std::uint16_t>(rounded(light * 16));
            }
        }
        const double clamped = std::clamp(at, 0.0, rows - 1.0);
        // The bloom is interpolated between two neighbouring rows; of 200 rows, the position 199
        // gives row 198 with weight 0 and row 199 with all of it. The factor 16 matches the beams'
        // sixteenths, and draw shifts the 256 out.
        row.bloom_first = std::min(rows - 2, static_cast<int>(clamped));
        const double second = clamped - row.bloom_first;
        row.bloom_weight_first = rounded(p.bloom * 16 * 256 * (1 - second));
        row.bloom_weight_second = rounded(p.bloom * 16 * 256 * second);
    }

    // Each output column keeps one channel whole and dims the other two, but only where dots are
    // wide enough in pixels; otherwise every factor is 256, which changes nothing.
    const bool masked = width >= dots * p.mask_least_dot_width;
    for (int column = 0; column < 3; ++column)
        for (int c = 0; c < 3; ++c)
            m_mask[static_cast<std::size_t>(column)][static_cast<std::size_t>(c)]
                = masked && column != c ? rounded(256 * (1 - p.mask_dim)) : 256;

    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(rows);
    m_blurred.assign(size, 0);
    m_bloom.assign(size, 0);
    for (int r = 0; r < rows; ++r)
        blur_row(r);
    for (int r = 0; r < rows; ++r)
        bloom_row(r);
    m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFF000000U);
    for (int y = 0; y < height; ++y)
        draw(y, 0, width);
}

void CrtLook::blur_row(int dot_row)
{
    const std::uint8_t* dots = &m_picture.indices[static_cast<std::size_t>(dot_row * m_picture.width)];
    std::uint32_t* out = &m_blurred[static_cast<std::size_t>(dot_row) * static_cast<std::size_t>(m_width)];
    for (int x = 0; x < m_width; ++x) {
        const Column& column = m_columns[static_cast<std::size_t>(x)];
        out[x] = mix(m_colours[dots[column.dot]], m_colours[dots[column.other]], column.weight);
    }
}

// The dots around, weighted 1 2 1 each way, blurred across as the dots are.
void CrtLook::bloom_row(int dot_row)
{
    const int dots = m_picture.width;
    std::vector<std::uint32_t> around(static_cast<std::size_t>(dots));
    for (int x = 0; x < dots; ++x) {
        std::uint32_t sums[3] = {};
        for (int dy = -1; dy <= 1; ++dy) {
            // Past the picture's border the edge dot is repeated, so the weights always add up to
            // 16, which the shift by 4 divides out. A lone dot of level 240 on black gives 60 to
            // itself, 30 beside it and 15 diagonally.
            const int r = std::clamp(dot_row + dy, 0, m_picture.height - 1);
            for (int dx = -1; dx <= 1; ++dx) {
                const int d = std::clamp(x + dx, 0, dots - 1);
                const std::uint32_t weight = (dy == 0 ? 2U : 1U) * (dx == 0 ? 2U : 1U);
                const std::uint32_t colour = m_colours[m_picture.at(d, r)];
                sums[0] += channel(colour, 16) * weight;
                sums[1] += channel(colour, 8) * weight;
                sums[2] += channel(colour, 0) * weight;
            }
        }
        around[static_cast<std::size_t>(x)] = 0xFF000000U | (sums[0] >> 4) << 16 | (sums[1] >> 4) << 8 | sums[2] >> 4;
    }
    std::uint32_t* out = &m_bloom[static_cast<std::size_t>(dot_row) * static_cast<std::size_t>(m_width)];
    for (int x = 0; x < m_width; ++x) {
        const Column& column = m_columns[static_cast<std::size_t>(x)];
        out[x] = mix(around[static_cast<std::size_t>(column.dot)], around[static_cast<std::size_t>(column.other)],
            column.weight);
    }
}

// Redraws columns x0 up to but not including x1 of one output row from the lines as they stand,
// which must be up to date.
void CrtLook::draw(int y, int x0, int x1)
{
    const Row& row = m_rows[static_cast<std::size_t>(y)];
    const int rows = m_picture.height;
    const auto line = [&](const std::vector<std::uint32_t>& lines, int r) -> const std::uint32_t* {
        // No line lies beyond the top or bottom, so the beams there add no light.
        return r < 0 || r >= rows ? nullptr : &lines[static_cast<std::size_t>(r) * static_cast<std::size_t>(m_width)];
    };
    const std::uint32_t* beams[3]
        = { line(m_blurred, row.nearest - 1), line(m_blurred, row.nearest), line(m_blurred, row.nearest + 1) };
    const std::uint32_t* bloom_first = line(m_bloom, row.bloom_first);
    const std::uint32_t* bloom_second = line(m_bloom, std::min(rows - 1, row.bloom_first + 1));
    const auto first = static_cast<std::uint32_t>(row.bloom_weight_first);
    const auto second = static_cast<std::uint32_t>(row.bloom_weight_second);
    std::uint32_t* out = &m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width)];
    for (int x = x0; x < x1; ++x) {
        // Chosen by the column in the whole output, not from x0, so a partial redraw continues the
        // same mask pattern.
        const std::array<int, 3>& mask = m_mask[static_cast<std::size_t>(x % 3)];
        std::uint32_t pixel = 0xFF000000U;
        for (int c = 0; c < 3; ++c) {
            const int shift = 16 - 8 * c;
            std::uint32_t light = 0;
            for (std::size_t tap = 0; tap < 3; ++tap) {
                if (beams[tap] != nullptr)
                    light += row.beam[tap][channel(beams[tap][x], shift)];
            }
            light += (channel(bloom_first[x], shift) * first + channel(bloom_second[x], shift) * second) >> 8;
            // Limited before the mask is applied: a sum of 4800 sixteenths is 300 levels and
            // becomes 255, so the dimmed channels are dimmed from full light.
            light = std::min<std::uint32_t>(light >> 4, 255);
            pixel |= (light * static_cast<std::uint32_t>(mask[static_cast<std::size_t>(c)]) >> 8) << shift;
        }
        out[x] = pixel;
    }
}

// Returns the area of the pixels that was redrawn, empty when nothing was. An empty size returns
// before any state is touched.
Rect CrtLook::update(const Picture& picture, int width, int height)
{
    if (width <= 0 || height <= 0 || picture.width <= 0 || picture.height <= 0)
        return {};
    if (width != m_width || height != m_height || picture.width != m_picture.width || picture.height != m_picture.height
        || picture.palette != m_picture.palette) {
        reset(picture, width, height);
        return Rect { 0, 0, width, height };
    }
    const int rows = picture.height;
    const int dots = picture.width;
    // The changed rows of dots, and the dots across that changed in any.
    std::vector<bool> changed(static_cast<std::size_t>(rows), false);
    int first_dot = dots;
    int last_dot = -1;
    for (int r = 0; r < rows; ++r) {
        const std::size_t start = static_cast<std::size_t>(r) * static_cast<std::size_t>(dots);
        for (int x = 0; x < dots; ++x) {
            if (picture.indices[start + static_cast<std::size_t>(x)]
                != m_picture.indices[start + static_cast<std::size_t>(x)]) {
                changed[static_cast<std::size_t>(r)] = true;
                first_dot = std::min(first_dot, x);
                last_dot = std::max(last_dot, x);
            }
        }
    }
    if (last_dot < 0)
        return {};
    // Copied after the comparison, which needs the old indices, and before blur_row and bloom_row,
    // which read the new ones from here.
    m_picture.indices = picture.indices;
    // A dot's light reaches the beams of the rows beside it, and its bloom
    // one dot further each way, which the shown rows mix with the next.
    std::vector<bool> bloom_changed(static_cast<std::size_t>(rows), false);
    for (int r = 0; r < rows; ++r) {
        if (!changed[static_cast<std::size_t>(r)])
            continue;
        blur_row(r);
        for (int n = std::max(0, r - 1); n <= std::min(rows - 1, r + 1); ++n)
            bloom_changed[static_cast<std::size_t>(n)] = true;
    }
    // A separate pass, so that a row next to several changed ones has its bloom made once.
    for (int r = 0; r < rows; ++r) {
        if (bloom_changed[static_cast<std::size_t>(r)])
            bloom_row(r);
    }
    const auto any = [&](const std::vector<bool>& marks, int from, int to) {
        for (int r = std::max(0, from); r <= std::min(rows - 1, to); ++r) {
            if (marks[static_cast<std::size_t>(r)])
                return true;
        }
        return false;
    };
    // Across: the blur reaches the next dot, the bloom one more.
    const int x0 = m_first_column[static_cast<std::size_t>(std::max(0, first_dot - 2))];
    // The end is exclusive: if only dot 10 changed, the columns of dots 8 to 12 are redrawn, up to
    // the first column of dot 13.
    const int x1 = m_first_column[static_cast<std::size_t>(std::min(dots, last_dot + 3))];
    int y0 = height;
    int y1 = -1;
    for (int y = 0; y < height; ++y) {
        const Row& row = m_rows[static_cast<std::size_t>(y)];
        // The same rows that draw reads for this line: three beams and two bloom lines. If draw
        // read further, stale pixels would remain.
        if (any(changed, row.nearest - 1, row.nearest + 1)
            || any(bloom_changed, row.bloom_first, row.bloom_first + 1)) {
            draw(y, x0, x1);
            y0 = std::min(y0, y);
            y1 = y;
        }
    }
    // One rectangle spans the first to the last redrawn row; rows between them that were skipped
    // still hold valid pixels.
    return y1 < 0 ? Rect {} : Rect { x0, y0, x1 - x0, y1 + 1 - y0 };
}

} // namespace ormit::platform
