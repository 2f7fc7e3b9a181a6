/*
 * Places a picture in a window and scales it, either whole by nearest dot or step by step with
 * blended dot edges. For the second way SharpStretch::update leads: a new size, target or palette
 * makes reset rebuild the taps and colours and mark every dot as changed, while otherwise
 * find_changes compares the new picture with the one kept from last time. draw_changes then turns
 * the marked dots into spans of shown pixels, draws them row by row and gathers them into areas.
 * Taps, colours, marks and the kept picture are shared state, so all must be up to date before a
 * row is drawn.
 */
#include "platform/window/stretch.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ormit::platform {

Rect picture_rect(int width, int height, DisplayShape shape, ScaleMode mode)
{
    const int across = shape == DisplayShape::FourThree ? 4 : 8;
    const int down = shape == DisplayShape::FourThree ? 3 : 5;
    width = std::max(width, 1);
    height = std::max(height, 1);
    // The same multiple for the text screen's 640 dots as for the graphics
    // screen's 320, so both fill the same area, as on the monitor.
    const int unit_width = screen_width;
    const int unit_height = screen_width * down / across;
    // Where not even one unit fits, the factor is 0 and Whole falls through to the fitted
    // rectangle below. At 1000 x 700 and 4:3 the factor is min(3, 2) = 2, giving 640 x 480 at 180,
    // 110.
    if (const int factor = std::min(width / unit_width, height / unit_height); mode == ScaleMode::Whole && factor >= 1)
        return Rect { (width - factor * unit_width) / 2, (height - factor * unit_height) / 2, factor * unit_width,
            factor * unit_height };
    int shown_width = width;
    // The full width is tried first, and the height rules only if that comes out too tall; both
    // divisions round to nearest. 1000 x 700 at 4:3 would need 750 rows, so it becomes 933 x 700
    // at x 33.
    int shown_height = (width * down + across / 2) / across;
    if (shown_height > height) {
        shown_height = height;
        shown_width = (height * across + down / 2) / down;
    }
    shown_width = std::clamp(shown_width, 1, width);
    shown_height = std::clamp(shown_height, 1, height);
    return Rect { (width - shown_width) / 2, (height - shown_height) / 2, shown_width, shown_height };
}

Picture stretched_picture(const Picture& picture, int width, int height)
{
    Picture out { width, height, {}, picture.palette };
    out.indices.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // The pixel's centre, y + 0.5, is doubled to stay in whole numbers: 4 dots on 2 pixels
        // take dots 1 and 3. As 2y + 1 is below twice the height, the result needs no clamp.
        const int from_y = static_cast<int>((2L * y + 1) * picture.height / (2L * height));
        for (int x = 0; x < width; ++x) {
            const int from_x = static_cast<int>((2L * x + 1) * picture.width / (2L * width));
            out.indices[static_cast<std::size_t>(y * width + x)]
                = picture.indices[static_cast<std::size_t>(from_y * picture.width + from_x)];
        }
    }
    return out;
}

// Finds the two texels around the pixel's centre and divides each by the factor to get its dot.
// With 320 dots on 800 pixels the factor is 2: pixel 1 lies at 0.7, between texels 0 and 1, both
// of dot 0, so it is unmixed; pixel 2 lies at 1.5, between texels 1 and 2, so it mixes dots 0 and
// 1 at weight 128.
SharpStretch::Tap SharpStretch::tap(int pixel, int dots, int shown)
{
    const int factor = whole_factor(shown, dots);
    const int enlarged = dots * factor;
    // The centre of the shown pixel on the enlarged picture, in its texels.
    const double at = (pixel + 0.5) * enlarged / shown - 0.5;
    // The first pixel's centre can lie below 0, where a plain cast would round up to 0 and make
    // the weight negative. With floor both texels are clamped to the same edge dot instead.
    const double base = std::floor(at);
    const int texel = static_cast<int>(base);
    const int first = std::clamp(texel, 0, enlarged - 1) / factor;
    const int second = std::clamp(texel + 1, 0, enlarged - 1) / factor;
    const int weight = static_cast<int>(std::lround((at - base) * 256.0));
    if (first == second || weight == 0)
        return Tap { first, first, 0 };
    // A fraction just under 1 rounds to 256, which is the second dot alone. Naming it twice keeps
    // the first dot from counting as touched by this pixel.
    if (weight >= 256)
        return Tap { second, second, 0 };
    return Tap { first, second, weight };
}

SharpStretch::Axis SharpStretch::axis(int dots, int shown)
{
    // The starting values, shown and -1, lose to any real pixel in the min and max below, and
    // leave an untouched dot with first after last.
    Axis out { std::vector<Tap>(static_cast<std::size_t>(shown)),
        std::vector<int>(static_cast<std::size_t>(dots), shown), std::vector<int>(static_cast<std::size_t>(dots), -1) };
    for (int i = 0; i < shown; ++i) {
        const Tap at = tap(i, dots, shown);
        out.taps[static_cast<std::size_t>(i)] = at;
        for (const int dot : { at.first, at.second }) {
            int& low = out.first_touching[static_cast<std::size_t>(dot)];
            int& high = out.last_touching[static_cast<std::size_t>(dot)];
            low = std::min(low, i);
            high = std::max(high, i);
        }
    }
    // When the picture is shrunk some dots touch no pixel: a change that
    // starts or ends on one starts after or ends before it.
    for (int dot = dots - 2; dot >= 0; --dot) {
        int& low = out.first_touching[static_cast<std::size_t>(dot)];
        low = std::min(low, out.first_touching[static_cast<std::size_t>(dot + 1)]);
    }
    for (int dot = 1; dot < dots; ++dot) {
        int& high = out.last_touching[static_cast<std::size_t>(dot)];
        high = std::max(high, out.last_touching[static_cast<std::size_t>(dot - 1)]);
    }
    return out;
}

namespace {

// Mixes each channel by itself, rounded to nearest, and keeps the result opaque. Weight must be
// 0..256: 0 and 255 at weight 128 give (255 * 128 + 128) >> 8 = 128.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, int weight)
{
    if (weight == 0 || a == b)
        return a;
    const auto w = static_cast<std::uint32_t>(weight);
    std::uint32_t out = 0xFF000000U;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t ca = (a >> shift) & 0xFF;
        const std::uint32_t cb = (b >> shift) & 0xFF;
        out |= ((ca * (256 - w) + cb * w + 128) >> 8) << shift;
    }
    return out;
}

std::uint32_t argb(Rgb colour)
{
    return 0xFF000000U | (std::uint32_t { colour.r } << 16) | (std::uint32_t { colour.g } << 8) | colour.b;
}

} // namespace

// An empty table means not made yet. The upper colour is the outer loop, which is the order draw
// relies on when it indexes by upper * colours + lower.
const std::vector<std::uint32_t>& SharpStretch::mixes_at(int weight)
{
    std::vector<std::uint32_t>& mixes = m_mixes[static_cast<std::size_t>(weight)];
    if (mixes.empty()) {
        for (const std::uint32_t upper : m_colours)
            for (const std::uint32_t lower : m_colours)
                mixes.push_back(mix(upper, lower, weight));
    }
    return mixes;
}

// Draws pixels x0 to x1 of shown row y, both included, reading m_picture, which must already be
// the new picture.
void SharpStretch::draw(int y, int x0, int x1)
{
    const Tap row = m_rows.taps[static_cast<std::size_t>(y)];
    const std::uint8_t* upper = &m_picture.indices[static_cast<std::size_t>(row.first * m_picture.width)];
    const std::uint8_t* lower = &m_picture.indices[static_cast<std::size_t>(row.second * m_picture.width)];
    std::uint32_t* out
        = m_target ? m_target->first + m_target->stride * y : &m_pixels[static_cast<std::size_t>(y * m_width)];
    const Tap* columns = m_columns.taps.data();
    // True for instance when the width is a whole multiple of the dots; each pixel then costs one
    // lookup and no arithmetic on channels.
    if (m_columns_whole) {
        // Each pixel one dot of the upper row, or one of each row mixed.
        if (row.weight == 0) {
            for (int x = x0; x <= x1; ++x)
                out[x] = m_colours[upper[columns[x].first]];
            return;
        }
        const std::uint32_t* mixes = mixes_at(row.weight).data();
        const std::size_t colours = m_colours.size();
        for (int x = x0; x <= x1; ++x) {
            const int dot = columns[x].first;
            out[x] = mixes[upper[dot] * colours + lower[dot]];
        }
        return;
    }
    for (int x = x0; x <= x1; ++x) {
        const Tap column = m_columns.taps[static_cast<std::size_t>(x)];
        // Bilinear in two steps: along the upper and lower rows of dots first, then between the
        // two results.
        const std::uint32_t top = mix(m_colours[upper[column.first]], m_colours[upper[column.second]], column.weight);
        if (row.weight == 0) {
            out[x] = top;
            continue;
        }
        const std::uint32_t bottom
            = mix(m_colours[lower[column.first]], m_colours[lower[column.second]], column.weight);
        out[x] = mix(top, bottom, row.weight);
    }
}

void SharpStretch::reset(const Picture& picture, int width, int height, std::optional<Target> target)
{
    m_target = target;
    m_width = width;
    m_height = height;
    m_columns = axis(picture.width, width);
    m_rows = axis(picture.height, height);
    if (target)
        m_pixels = {};
    else
        m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    m_colours.clear();
    for (const Rgb& colour : picture.palette)
        m_colours.push_back(argb(colour));
    // The tables hold colours of the old palette, so they go with it; mixes_at fills them again on
    // demand.
    m_mixes.assign(257, {});
    m_columns_whole
        = std::all_of(m_columns.taps.begin(), m_columns.taps.end(), [](const Tap& t) { return t.weight == 0; });
    // Every dot counts as changed, so draw_changes covers the whole output without a path of its
    // own.
    m_changed.assign(static_cast<std::size_t>(picture.height), Span { 0, picture.width - 1 });
}

// Needs m_picture to be the previous picture at the same size, which update checks first. It does
// not stop at the first difference, since draw_changes needs the span of each row.
bool SharpStretch::find_changes(const Picture& picture)
{
    m_changed.assign(static_cast<std::size_t>(picture.height), Span {});
    bool any = false;
    for (int y = 0; y < picture.height; ++y) {
        const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width);
        const ColumnSpan span = changed_columns(&picture.indices[start], &m_picture.indices[start], picture.width);
        m_changed[static_cast<std::size_t>(y)] = Span { span.first, span.last };
        any = any || !span.empty();
    }
    return any;
}

// Joins the spans of both rows of dots into one that covers them: 3..5 and 10..12 give 3..12, so
// the dots between are drawn again too.
SharpStretch::Span SharpStretch::changed_dots_under(int y) const
{
    const Tap row = m_rows.taps[static_cast<std::size_t>(y)];
    const Span a = m_changed[static_cast<std::size_t>(row.first)];
    const Span b = m_changed[static_cast<std::size_t>(row.second)];
    // Stands in for the start of an empty span, so that it cannot win the min over a real one.
    const int none = m_picture.width;
    return Span { std::min(a.first <= a.last ? a.first : none, b.first <= b.last ? b.first : none),
        std::max(a.last, b.last) };
}

namespace {

// More areas than this cost more to send one by one than the pixels between
// them: they become the one rectangle around them all.
constexpr std::size_t most_areas = 16;

} // namespace

// Relies on rows coming in rising order with one span each, so only the newest area can end just
// above y. Spans that merely meet side by side join too: 10..14 followed by 13..20 becomes x 10,
// width 11, height 2.
void SharpStretch::add_to_areas(int y, int x0, int x1)
{
    if (!m_areas.empty()) {
        Rect& last = m_areas.back();
        if (last.bottom() == y && x0 <= last.right() && x1 >= last.x - 1) {
            const int left = std::min(last.x, x0);
            const int right = std::max(last.right(), x1 + 1);
            last = Rect { left, last.y, right - left, last.height + 1 };
            return;
        }
    }
    m_areas.push_back(Rect { x0, y, x1 - x0 + 1, 1 });
}

Rect SharpStretch::draw_changes()
{
    m_areas.clear();
    int left = m_width, right = -1, top = m_height, bottom = -1;
    for (int y = 0; y < m_height; ++y) {
        const Span dots = changed_dots_under(y);
        if (dots.first > dots.last)
            continue;
        const int x0 = m_columns.first_touching[static_cast<std::size_t>(dots.first)];
        const int x1 = m_columns.last_touching[static_cast<std::size_t>(dots.last)];
        // The changed dots may fall between those sampled. With 6 dots on 2 pixels only dots 1 and
        // 4 are used, so a change to dots 2..3 gives x0 = 1 and x1 = 0.
        if (x0 > x1)
            continue;
        draw(y, x0, x1);
        add_to_areas(y, x0, x1);
        left = std::min(left, x0);
        right = std::max(right, x1);
        top = std::min(top, y);
        bottom = y;
    }
    // Still -1 only if no row was drawn, as when all changes fell between sampled dots.
    if (right < 0)
        return Rect {};
    const Rect around { left, top, right - left + 1, bottom - top + 1 };
    if (m_areas.size() > most_areas)
        m_areas.assign(1, around);
    return around;
}

Rect SharpStretch::update(const Picture& picture, int width, int height, std::optional<Target> target, bool again)
{
    // On the first call the size differs from the initial 0 x 0, which forces the reset. The
    // palette is compared because find_changes sees only the dots' colour numbers, not the colours
    // behind them.
    const bool redraw_all = again || target != m_target || width != m_width || height != m_height
        || picture.width != m_picture.width || picture.height != m_picture.height
        || picture.palette != m_picture.palette;
    if (redraw_all)
        reset(picture, width, height, target);
    else if (!find_changes(picture)) {
        // Otherwise changed_areas would still report the areas of the update before.
        m_areas.clear();
        return Rect {};
    }
    // Must come after find_changes, which compares against the old picture, and before
    // draw_changes, which reads the new one from here.
    m_picture = picture;
    return draw_changes();
}

} // namespace ormit::platform
