#pragma once
// The window back end: the whole machine in a desktop window. Each present
// turns the screen into a picture of its dots, enlarges that by whole
// factors and stretches it with a smooth filter to the display's shape,
// centred with black bars. Keys typed go into the keyboard queue; F11 and
// Alt+Enter (full screen), F12 (screenshot) and closing the window are
// handled here and never reach the program.

#include "platform/host.hpp"
#include "platform/window/view.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ormit::platform {

struct WindowSize {
    int width = 0;
    int height = 0;
};

struct WindowSettings {
    DisplayShape shape = DisplayShape::FourThree;
    // The window's inside at start; no value: a size that suits the desktop.
    std::optional<WindowSize> size;
    // Keys in the queue before anything is typed.
    std::vector<Key> keys;
};

// scale times 320x240 (320x200 with square pixels).
WindowSize window_size_for_scale(int scale, DisplayShape shape);

class WindowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when a desktop can take a window.
bool window_display_available();

class WindowFrontend final : public Frontend {
public:
    // Opens the window; throws WindowError when it cannot.
    explicit WindowFrontend(WindowSettings settings);
    ~WindowFrontend() override;
    WindowFrontend(const WindowFrontend&) = delete;
    WindowFrontend& operator=(const WindowFrontend&) = delete;

    StartupDisplay startup_display() const override;
    void present(const Screen& screen) override;
    bool poll() override;
    std::optional<Key> wait_key(const Screen& screen) override;
    void give_back(const Screen& screen) override;
    int exit_status(int program_status) const override;

    // The window's picture as it is drawn now, row by row.
    struct Frame {
        int width = 0;
        int height = 0;
        std::vector<Rgb> pixels;
    };
    Frame capture();
    std::uint32_t window_id() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ormit::platform
