// A long run of the demonstration as the headless back end runs it at full
// speed: a thousand cycles answered with varied typed lines, until the keys
// run out at the prompt. Every cycle must draw the same still picture and
// the program must end as when the keyboard closes. What a cycle holds on
// the heap depends on its answer and on the one before (the texts of a cycle
// are kept until the next replaces them), so the answers are typed twice in
// the same order: the second pass must hold exactly what the first held at
// each prompt, and must never raise the high-water mark the first pass set.

#include "demo/demo.hpp"
#include "platform/host.hpp"
#include "platform/record/record.hpp"
#include "screen/console.hpp"
#include "support/fake_machine.hpp"
#include "support/heap_watch.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace ormit {
namespace {

constexpr int distinct_answers = 500;

// The item the prompt takes from a typed line.
TextString item_of(const std::string& line)
{
    testing::FakeMachine platform;
    Screen screen(platform);
    screen.line_buffer() = LineBuffer { line, 0 };
    return next_text_item(screen);
}

// Printable lines of 0..255 bytes, N and n among them, but never an answer
// that is N or n itself, which would end the program.
std::vector<std::string> typed_answers(int count)
{
    std::mt19937 random(8);
    std::uniform_int_distribution<std::size_t> length(0, max_line_length);
    std::uniform_int_distribution<int> printable(32, 126);
    std::uniform_int_distribution<int> roll(0, 3);
    // The longest answer, near misses of the quit answer, and a comma that
    // leaves an empty item (so the built-in text).
    std::vector<std::string> answers { std::string(max_line_length, 'x') };
    for (const char* near : { "No", "N ", " n ,", "nN", ",N", "\"N ", "N\"", "" })
        answers.emplace_back(near);
    while (static_cast<int>(answers.size()) < count) {
        std::string line(length(random), ' ');
        for (char& c : line)
            c = static_cast<char>(printable(random));
        if (!line.empty() && roll(random) == 0)
            line[std::uniform_int_distribution<std::size_t>(0, line.size() - 1)(random)] = roll(random) < 2 ? 'N' : 'n';
        const TextString item = item_of(line);
        if (item == "N" || item == "n")
            line.replace(line.find_first_of("Nn"), 1, "M");
        answers.push_back(line);
    }
    return answers;
}

// Types the answers, each followed by Return, notes the heap as each prompt
// begins, then closes the keyboard. Everything it keeps is laid out before
// the run, so that it neither takes nor frees anything that could hide what
// the program holds.
class SoakKeyboard final : public platform::Frontend {
public:
    explicit SoakKeyboard(const std::vector<std::string>& answers)
    {
        for (const std::string& answer : answers) {
            for (const char c : answer)
                m_keys.push_back(char_key(static_cast<std::uint8_t>(c)));
            m_keys.push_back(char_key('\r'));
        }
        m_held_at_prompt.reserve(answers.size() + 1);
        m_peak_at_prompt.reserve(answers.size() + 1);
    }

    StartupDisplay startup_display() const override
    {
        return StartupDisplay { AdapterMode::Text80, TextCursor { 1, 1 } };
    }
    void present(const platform::Frame&) override {}
    // Hands over one key each time the prompt finds the queue empty.
    platform::Input pump(platform::KeyQueue& keys, platform::Wait wait, const platform::Frame&) override
    {
        if (wait == platform::Wait::No)
            return platform::Input::Open;
        if (m_line_start) {
            m_line_start = false;
            const testing::HeapFigures heap = testing::heap_figures();
            m_held_at_prompt.push_back(heap.live_bytes);
            m_peak_at_prompt.push_back(heap.peak_bytes);
        }
        if (m_next == m_keys.size())
            return platform::Input::Closed;
        const Key key = m_keys[m_next++];
        if (key == char_key('\r')) {
            m_line_start = true;
            m_answered = true;
        }
        keys.type(key);
        return platform::Input::Open;
    }
    void give_back(const platform::Frame&) override { m_given_back = true; }

    // True once after each answer: the next pause shows the still picture.
    bool take_answered() { return std::exchange(m_answered, false); }
    // Prompt i (from 0) begins after i cycles.
    const std::vector<std::size_t>& held_at_prompt() const { return m_held_at_prompt; }
    const std::vector<std::size_t>& peak_at_prompt() const { return m_peak_at_prompt; }
    bool given_back() const { return m_given_back; }

private:
    std::vector<Key> m_keys;
    std::size_t m_next = 0;
    bool m_line_start = true;
    bool m_answered = false;
    bool m_given_back = false;
    std::vector<std::size_t> m_held_at_prompt;
    std::vector<std::size_t> m_peak_at_prompt;
};

struct Picture {
    std::array<std::uint8_t, screen_width * screen_height> dots {};
    std::array<std::uint8_t, 4> colours {};
    friend bool operator==(const Picture&, const Picture&) = default;
};

Picture picture_of(const platform::Frame& frame)
{
    Picture picture;
    std::copy(frame.dots.indices.begin(), frame.dots.indices.end(), picture.dots.begin());
    std::copy_n(frame.colour_numbers.begin(), 4, picture.colours.begin());
    return picture;
}

// Compares the screen at the first pause of every cycle with the first one.
class StillPictureCheck final : public platform::Watcher {
public:
    explicit StillPictureCheck(SoakKeyboard& keyboard)
        : m_keyboard(keyboard)
    {
    }

    bool sees_every_present() const override { return false; }
    void pause_begins(const platform::Frame& frame, long, platform::EmulatedUs) override
    {
        if (!m_keyboard.take_answered())
            return;
        ++m_pictures;
        const Picture now = picture_of(frame);
        if (!m_first)
            m_first = now;
        else if (now != *m_first)
            ++m_differing;
    }

    int pictures() const { return m_pictures; }
    int differing() const { return m_differing; }

private:
    SoakKeyboard& m_keyboard;
    std::optional<Picture> m_first;
    int m_pictures = 0;
    int m_differing = 0;
};

TEST(SoakTest, AThousandCyclesDrawOneStillPictureInBoundedMemoryAndEndCleanly)
{
    // The last answer first, so that the second pass meets no pair of
    // answers in a row that the first did not.
    const std::vector<std::string> pass = typed_answers(distinct_answers);
    std::vector<std::string> answers { pass.back() };
    answers.insert(answers.end(), pass.begin(), pass.end());
    answers.insert(answers.end(), pass.begin(), pass.end());
    const auto cycles = static_cast<int>(answers.size());

    SoakKeyboard keyboard(answers);
    StillPictureCheck check(keyboard);
    platform::Host host(keyboard, platform::PaceSettings { platform::Pacing::Unlimited, 1.0, {} });
    host.watch(check);
    auto screen = std::make_unique<Screen>(host);
    auto demo = std::make_unique<demo::Demo>(*screen);

    testing::restart_heap_peak();
    const std::size_t held_before = testing::heap_figures().live_bytes;
    const int status = keyboard.exit_status(demo->run());
    const testing::HeapFigures heap = testing::heap_figures();

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(keyboard.given_back());
    EXPECT_EQ(check.pictures(), cycles);
    EXPECT_EQ(check.differing(), 0);
    // Every answer began a cycle; the prompt after the last found no key.
    const std::vector<std::size_t>& held = keyboard.held_at_prompt();
    ASSERT_EQ(held.size(), answers.size() + 1);
    // Prompt i + pass follows the same answer as prompt i, from prompt 1 on.
    const std::size_t first_pass_end = 1 + pass.size();
    for (std::size_t i = 1; i <= first_pass_end; ++i)
        ASSERT_EQ(held[i + pass.size()], held[i]) << "prompt " << i + pass.size() << " holds more than prompt " << i;
    EXPECT_EQ(heap.peak_bytes, keyboard.peak_at_prompt()[first_pass_end]);

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::cout << "soak: " << check.pictures() << " cycles, heap high-water mark " << heap.peak_bytes - held_before
              << " bytes above the " << held_before << " held before, " << heap.allocations
              << " allocations in all, maximum resident size " << usage.ru_maxrss << " KiB\n";
}

TEST(SoakTest, ARecordingHoldsTheSameMemoryAtEveryPromptHoweverLongItGrows)
{
    // The same answer every cycle: the recording goes to its file as it is
    // made, so what the program holds at a prompt never grows.
    if (!platform::can_record(platform::RecordFormat::Gif))
        GTEST_SKIP() << "this build records no GIF files";
    const std::vector<std::string> answers(24, "Hello");
    const std::string path
        = (std::filesystem::temp_directory_path() / ("ormit-soak-" + std::to_string(::getpid()) + ".gif")).string();
    SoakKeyboard keyboard(answers);
    platform::Host host(keyboard, platform::PaceSettings { platform::Pacing::Unlimited, 1.0, {} });
    std::optional<platform::Recorder> recorder;
    recorder.emplace(path);
    host.watch(*recorder);
    auto screen = std::make_unique<Screen>(host);
    auto demo = std::make_unique<demo::Demo>(*screen);
    EXPECT_EQ(demo->run(), 0);
    EXPECT_TRUE(recorder->failures().empty());
    const std::vector<std::size_t>& held = keyboard.held_at_prompt();
    ASSERT_EQ(held.size(), answers.size() + 1);
    for (std::size_t i = 3; i < held.size(); ++i)
        EXPECT_EQ(held[i], held[2]) << "prompt " << i;
    EXPECT_GT(std::filesystem::file_size(path), answers.size() * 100'000);
    std::cout << "soak: a recording of " << answers.size() << " cycles, " << std::filesystem::file_size(path)
              << " bytes, holds " << held.back() << " bytes at every prompt from the third\n";
    std::filesystem::remove(path);
}

} // namespace
} // namespace ormit
