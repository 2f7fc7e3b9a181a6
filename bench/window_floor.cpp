// The least a window can cost showing the animation: the areas that the
// program's window sends for each changed picture of a cycle with Return,
// sent at the same times to a window of the same size (960 x 720), each
// only filled with one colour, the events taken as they come, and nothing
// else done. The cycle's animation is played over and over until the
// program is ended. It is the floor the window's processor time is measured
// against; it prints nothing.
#include "demo/demo.hpp"
#include "platform/headless/headless.hpp"
#include "platform/host.hpp"
#include "platform/window/stretch.hpp"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace ormit::platform {
namespace {

constexpr int window_width = 960;
constexpr int window_height = 720;

// A changed picture's areas in the window, and when it was shown.
struct Change {
    EmulatedUs at = 0;
    std::vector<Rect> areas;
};

// Stretches every changed picture of the animation as the window does and
// keeps the areas it would send.
class AreasOfTheAnimation final : public Watcher {
public:
    void presented(const Frame& frame, EmulatedUs at) override
    {
        // The animation is what the graphics screen shows.
        if (!frame.graphics || (!frame.picture_changed && !frame.everything_changed))
            return;
        const Rect changed = m_stretch.update(frame.dots, window_width, window_height);
        if (!changed.empty())
            changes.push_back(Change { at, m_stretch.changed_areas() });
    }
    std::vector<Change> changes;

private:
    SharpStretch m_stretch;
};

std::vector<Change> animation_changes()
{
    HeadlessFrontend frontend;
    Host host(frontend, PaceSettings { Pacing::Unlimited, 1.0, {} }, { char_key('\r'), char_key('N'), char_key('\r') });
    AreasOfTheAnimation areas;
    host.watch(areas);
    Screen screen(host);
    demo::Demo demo(screen);
    demo.run();
    return areas.changes;
}

std::int64_t now_ns()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void sleep_until_ns(std::int64_t due)
{
    const timespec until { static_cast<time_t>(due / 1'000'000'000), static_cast<long>(due % 1'000'000'000) };
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

int replay(const std::vector<Change>& changes)
{
    if (changes.size() < 2) {
        std::fputs("window_floor: the cycle showed no animation\n", stderr);
        return 1;
    }
    // The window's own surface, as the program's window has it where no
    // graphics processor draws.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "window_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("window floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, window_width,
        window_height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        std::fprintf(stderr, "window_floor: %s\n", SDL_GetError());
        return 1;
    }
    const EmulatedUs first = changes.front().at;
    // One cycle's animation lasts from its first change to its last, and
    // then a picture's time more.
    const EmulatedUs span = changes.back().at - first + (changes.back().at - changes[changes.size() - 2].at);
    std::vector<SDL_Rect> targets;
    std::uint32_t colour = 0;
    for (std::int64_t start = now_ns();; start += static_cast<std::int64_t>(span) * 1000) {
        for (const Change& change : changes) {
            sleep_until_ns(start + static_cast<std::int64_t>(change.at - first) * 1000);
            for (SDL_Event event; SDL_PollEvent(&event) != 0;) {
                if (event.type == SDL_QUIT)
                    return 0;
            }
            SDL_Surface* surface = SDL_GetWindowSurface(window);
            if (surface == nullptr)
                continue;
            colour ^= 0x00FFFFFFU;
            targets.clear();
            for (const Rect& area : change.areas) {
                const SDL_Rect target { area.x, area.y, area.width, area.height };
                SDL_FillRect(surface, &target, colour);
                targets.push_back(target);
            }
            SDL_UpdateWindowSurfaceRects(window, targets.data(), static_cast<int>(targets.size()));
        }
    }
}

} // namespace
} // namespace ormit::platform

int main() { return ormit::platform::replay(ormit::platform::animation_changes()); }
