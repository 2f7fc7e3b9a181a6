#pragma once
// The back ends this build has, one entry each: its name for --display,
// whether --display=auto may take it here, and how to make it. main reads
// the list and knows no back end by name.

#include "platform/frontend.hpp"
#include "platform/host.hpp"

#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace ormit::platform {

// 4:3: the original monitor, on which the four-colour picture's pixels are
// taller than wide. Square: 8:5, each pixel of the four-colour picture square.
enum class DisplayShape : std::uint8_t { FourThree, Square };

// How a window fills its inside: sharp, the largest rectangle of the
// display's shape, its dots enlarged by whole factors and then smoothly;
// whole, the largest whole multiple of the display's 320 x 240 (320 x 200
// with square pixels) that fits, centred with a black border.
enum class ScaleMode : std::uint8_t { Sharp, Whole };

// How the terminal draws the graphics screen: what it answers to the
// queries at the start, or pixels of the kitty graphics protocol, sixel
// images, or half-block characters.
enum class TerminalGraphics : std::uint8_t { Auto, Kitty, Sixel, Blocks };

// The colours the terminal is told to use: as COLORTERM and TERM say, or
// the 16 standard ones, the 256, 24-bit RGB.
enum class TerminalColours : std::uint8_t { Auto, Standard16, Palette256, TrueColour };

struct BackendSettings {
    DisplayShape shape = DisplayShape::FourThree;
    // The window at this many times 320 x 240; no value: a size for the desktop.
    std::optional<int> window_scale;
    ScaleMode scale_mode = ScaleMode::Sharp;
    // The window: the look of a picture tube (see window/crt.hpp).
    bool crt = false;
    // The window's screenshots at N times 320 x 200; no value: as shown in a
    // window, at the whole factors that fit in full screen.
    std::optional<int> screenshot_scale;
    TerminalGraphics terminal_graphics = TerminalGraphics::Auto;
    TerminalColours terminal_colours = TerminalColours::Auto;
};

struct Backend {
    std::string_view name;
    // What --display=auto tries, in the order of the list; false where the
    // back end is only ever asked for by name.
    bool (*available_here)();
    // The pace when --speed is not given.
    Pacing default_pacing;
    // Throws PlatformError, with a message that says why, when it cannot
    // run here.
    std::unique_ptr<Frontend> (*make)(const BackendSettings& settings);
};

// Every back end of this build: the window first, then the terminal, then
// headless.
std::span<const Backend* const> backends();

const Backend* backend_named(std::string_view name);

} // namespace ormit::platform
