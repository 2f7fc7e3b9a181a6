// Reads the options, chooses a back end, runs the demonstration and returns
// its exit status.

#include "app/options.hpp"
#include "demo/demo.hpp"
#include "platform/backend.hpp"
#include "platform/files.hpp"
#include "platform/font.hpp"
#include "platform/host.hpp"
#include "platform/record/record.hpp"
#include "platform/shots.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

using namespace ormit;

namespace {

// Standard input, output and error are open from here on: each one closed by
// whoever started the program reads from or writes to /dev/null. Otherwise
// the next file opened (a picture, the X connection, a library's log) would
// take its number, and a line meant for standard error would go into it.
void open_standard_files()
{
    for (const int fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO }) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // The lowest number free is this one, as those below it are open.
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// Hands back the status 2 so that a caller can report and return in one statement; bad option
// values end with the same number.
int fail(const std::string& message)
{
    std::fprintf(stderr, "ormit-demo: %s\n", message.c_str());
    return 2;
}

std::string failure_text(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return "stopped: out of memory";
    return error.what();
}

// The back end asked for, or the first that can run here.
const platform::Backend* chosen_backend(const app::Options& options)
{
    // A back end asked for by name is not asked whether it can run here; only the search below
    // does that. The name itself was checked while the options were read.
    if (options.display)
        return platform::backend_named(*options.display);
    for (const platform::Backend* backend : platform::backends()) {
        if (backend->available_here())
            return backend;
    }
    // Null makes run explain the headless display and end with status 2.
    return nullptr;
}

// Without --speed the back end chooses the pacing and the factor is 1. A given speed replaces
// both, so --speed=2 is timed at factor 2 even where the default would not wait.
platform::PaceSettings pace_of(const app::Options& options, const platform::Backend& backend)
{
    platform::PaceSettings pace;
    pace.pacing = options.speed ? options.speed->pacing : backend.default_pacing;
    pace.speed_factor = options.speed ? options.speed->factor : 1.0;
    return pace;
}

int run(int argc, char** argv)
{
    const auto parsed = app::parse_options(argc, argv);
    if (const auto* exit = std::get_if<app::Exit>(&parsed)) {
        std::FILE* out = exit->status == 0 ? stdout : stderr;
        if (std::fputs(exit->message.c_str(), out) < 0 || std::fflush(out) != 0)
            return fail(std::string("cannot write the text: ") + std::strerror(errno));
        return exit->status;
    }
    const auto& options = std::get<app::Options>(parsed);

    const platform::Backend* backend = chosen_backend(options);
    if (backend == nullptr)
        return fail("no window or terminal to show the demonstration in. Headless, it writes pictures instead:\n"
                    "  ormit-demo --display=headless --keys='\\r' --shot=1:still.png\n"
                    "  ormit-demo --display=headless --keys='\\r' --record=cycle.gif");
    std::vector<std::string> outputs;
    for (const platform::ShotRequest& shot : options.shots)
        outputs.push_back(shot.path);
    if (options.record)
        outputs.push_back(*options.record);
    for (const std::string& path : outputs)
        platform::check_writable(path);

    std::unique_ptr<platform::Frontend> frontend = backend->make(options.backend);
    platform::Host host(*frontend, pace_of(options, *backend), options.keys);
    platform::UnattendedSettings unattended;
    if (options.attract_seconds)
        unattended.answer_after_us = static_cast<platform::EmulatedUs>(*options.attract_seconds) * 1'000'000;
    unattended.cycles = options.cycles;
    host.run_unattended(unattended);
    host.return_unattended_after(static_cast<platform::EmulatedUs>(options.attract_return_seconds) * 1'000'000);
    const platform::Palette shown_palette = platform::look_palette(options.look);
    host.show_in(shown_palette);
    // Files keep the adapter's colours unless they are to follow the look.
    const platform::Palette files_palette = options.files_follow_look ? shown_palette : platform::adapter_palette;
    const platform::ShotPicture shot_picture = options.shot_aspect == platform::RecordAspect::FourThree
        ? [](const platform::Frame&
                  frame) { return platform::recorded_picture(frame, 1, platform::RecordAspect::FourThree); }
        : platform::ShotPicture { nullptr };
    platform::ShotWriter shots(options.shots, platform::cp866_font(), shot_picture, files_palette);
    if (!options.shots.empty())
        host.watch(shots);
    std::optional<platform::Recorder> recorder;
    if (options.record) {
        recorder.emplace(*options.record, options.recording, files_palette);
        host.watch(*recorder);
    }
    // A recording started from the window's key records as --record would,
    // from the frame shown then.
    platform::RecordSettings on_demand = options.recording;
    on_demand.start = platform::RecordStart::Beginning;
    if (platform::can_record(platform::RecordFormat::Gif))
        host.record_on_demand([on_demand, files_palette](const std::string& path) {
            return std::make_unique<platform::Recorder>(path, on_demand, files_palette);
        });
    Screen screen(host);
    demo::Demo demo(screen);
    int status = 0;
    try {
        status = frontend->exit_status(demo.run());
    } catch (const std::exception& error) {
        // Nothing recorded is lost to a failure the run could not handle.
        host.end_after_failure();
        return fail(failure_text(error));
    } catch (...) {
        host.end_after_failure();
        return fail("stopped by an unexpected failure");
    }
    // The display is given back: each file written gets its line now. A file
    // not written makes a failure of a run that ended well; the status of an
    // ending that says more (an error report, a signal) is kept.
    if (host.report_files() && status == 0)
        status = 2;
    if (!frontend->shows_frames() && options.keys.empty() && !options.attract_seconds && host.pauses_begun() == 0
        && shots.files_written().empty() && !recorder)
        std::fputs("ormit-demo: the run ended at the first prompt, since no keys were given and nothing can be "
                   "typed; give the answer with --keys='\\r' and what to write with --shot or --record\n",
            stderr);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Whatever the program does not report itself (a file that cannot be
    // written, memory running out, a display failing) still unwinds, so that
    // the terminal or the window is given back, and ends with a message
    // instead of an abort.
    open_standard_files();
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        return fail(failure_text(error));
    } catch (...) {
        return fail("stopped by an unexpected failure");
    }
}
