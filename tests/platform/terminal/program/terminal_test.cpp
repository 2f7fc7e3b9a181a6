// The program with the terminal back end, and in a real terminal: a tmux
// pane of a private tmux server. The
// pane runs a small script that records the terminal's settings, runs the
// program, records its exit status and the settings again, and then waits,
// so that the pane can be looked at after the program has ended. Every wait
// has a bound; without tmux the tests are skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the demo program from outside and judges it by its exit status, the terminal's settings and
// the text or coloured cells on the screen. TmuxPane writes the scripts and starts the server,
// pane_cells turns a coloured capture into cells that can be compared, and the wait helpers poll
// until a state holds. PtyProgram replaces tmux where a test must itself decide what is read from
// the terminal or answered to it. With tmux, a test waits for the prompt before it sends keys, and
// for the status file before it compares settings, because the scripts run on their own time.
std::string shell_quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        // A single quote cannot stand inside single quotes, so it closes the string, adds an
        // escaped quote and opens the string again: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// Returns standard output alone, so a command that wants its errors seen must redirect them. The
// exit status is dropped, and a pipe that cannot be opened looks the same as a command that
// printed nothing.
std::string output_of(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    ::pclose(pipe);
    return output;
}

// The shell gives a status other than 0 when it cannot find tmux, so a missing program and a
// failing one both count as not installed.
bool tmux_installed() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// Blank lines inside the text stay as empty strings, so an index into the result is a screen row.
// The final newline adds no extra line.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The condition is tested before the clock, so it runs at least once. The limit can be overrun by
// one run of the condition and one pause. Callers also use the condition to carry a result out
// through its captures.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Three bytes for one character: pane_cells has to compare and step over them together to count
// one cell.
const std::string half_block = "\xe2\x96\x80";

// The cells of a pane captured with their escape sequences, each named by
// the colours of its upper and lower half ("r;g;b" for 24-bit, a number for
// the 256 colours, "default" for the terminal's own): a half block shows its
// foreground over its background, a blank its background twice.
struct PaneCells {
    // One "upper/lower" string for each cell, such as "170;0;0/0;0;0". Rows may differ in length,
    // which row_lengths makes visible.
    std::vector<std::vector<std::string>> rows;
    // The halves of the cells in all rows, with "default" counted as a colour of its own.
    std::set<std::string> colours;
    std::size_t half_blocks = 0;
};

// One pass over the bytes, with the current foreground and background as state. They carry over
// from cell to cell and across line ends until a sequence changes them.
PaneCells pane_cells(const std::string& captured)
{
    PaneCells found;
    // The first row must exist before the first cell, because add appends to the last row.
    found.rows.emplace_back();
    std::string foreground = "default";
    std::string background = "default";
    const auto add = [&](const std::string& upper, const std::string& lower) {
        found.rows.back().push_back(upper + "/" + lower);
        found.colours.insert(upper);
        found.colours.insert(lower);
    };
    for (std::size_t i = 0; i < captured.size();) {
        if (captured[i] == '\x1b' && i + 1 < captured.size() && captured[i + 1] == '[') {
            // Captured sequences are taken to be colour and attribute settings, which end in m.
            // One that is cut off ends the scan, and the cells found so far are kept.
            const std::size_t end = captured.find('m', i);
            if (end == std::string::npos)
                break;
            std::vector<std::string> numbers;
            // Takes what lies between the bracket and the m: "38;2;170;85;0" becomes five numbers.
            std::istringstream parameters(captured.substr(i + 2, end - i - 2));
            for (std::string number; std::getline(parameters, number, ';');)
                numbers.push_back(number);
            for (std::size_t n = 0; n < numbers.size(); ++n) {
                // 38 sets the foreground and 48 the background; the numbers after it say how. For
                // 38;2;170;85;0 the foreground becomes "170;85;0". Codes matched by no branch,
                // such as bold, change nothing here.
                std::string* target = numbers[n] == "38" ? &foreground : numbers[n] == "48" ? &background : nullptr;
                if (numbers[n] == "0") {
                    foreground = background = "default";
                } else if (numbers[n] == "39") {
                    foreground = "default";
                } else if (numbers[n] == "49") {
                    background = "default";
                } else if (target != nullptr && n + 4 < numbers.size() && numbers[n + 1] == "2") {
                    *target = numbers[n + 2] + ";" + numbers[n + 3] + ";" + numbers[n + 4];
                    // Steps over the mode and the three components. Otherwise a component of 0, as
                    // in 170;0;0, would be read as a reset of both colours.
                    n += 4;
                } else if (target != nullptr && n + 2 < numbers.size() && numbers[n + 1] == "5") {
                    *target = numbers[n + 2];
                    // The same for the palette form: in 38;5;0 the last 0 is a colour number, not
                    // a reset.
                    n += 2;
                }
            }
            i = end + 1;
        } else if (captured[i] == '\n') {
            // Opens the next row at once, so a capture that ends in a newline leaves one empty
            // row, removed after the loop.
            found.rows.emplace_back();
            ++i;
        } else if (captured.compare(i, half_block.size(), half_block) == 0) {
            add(foreground, background);
            ++found.half_blocks;
            i += half_block.size();
        } else {
            // Anything else is one cell; count the bytes that begin a character.
            if ((static_cast<unsigned char>(captured[i]) & 0xC0) != 0x80)
                add(captured[i] == ' ' ? background : foreground, background);
            // One byte at a time: the later bytes of a longer character come through here too, but
            // add no cell.
            ++i;
        }
    }
    // Without this a pane of 100 rows would count 101. An empty capture ends up with no rows at
    // all.
    if (found.rows.back().empty())
        found.rows.pop_back();
    return found;
}

// Of the cells of before that are not black, at least percent are found in
// after, moved by (right, down).
bool mostly_in_place(
    const PaneCells& before, const PaneCells& after, std::size_t right, std::size_t down, std::size_t percent)
{
    // Black in its 24-bit form. A cell in the terminal's own colours or in palette numbers does
    // not equal it and is counted as coloured.
    const std::string black_cell = "0;0;0/0;0;0";
    std::size_t coloured = 0;
    std::size_t matching = 0;
    for (std::size_t row = 0; row < before.rows.size(); ++row) {
        for (std::size_t column = 0; column < before.rows[row].size(); ++column) {
            if (before.rows[row][column] == black_cell)
                continue;
            ++coloured;
            // A cell moved beyond the edge of after has been counted as coloured but cannot match,
            // so a picture that is cut off lowers the share.
            if (row + down < after.rows.size() && column + right < after.rows[row + down].size())
                matching += after.rows[row + down][column + right] == before.rows[row][column] ? 1U : 0U;
        }
    }
    // Without a coloured cell the answer is false, or a black screen would match anything.
    // Multiplying avoids rounding: at 95 percent, 200 coloured cells need 190 matches, 19000
    // against 19000.
    return coloured > 0 && matching * 100 >= coloured * percent;
}

// Comparing this with a vector of 100 times 320 checks the number of rows and the width of each
// row in one step.
std::vector<std::size_t> row_lengths(const PaneCells& cells)
{
    std::vector<std::size_t> lengths;
    for (const auto& row : cells.rows)
        lengths.push_back(row.size());
    return lengths;
}

class TmuxPane {
public:
    struct Options {
        int columns = 80;
        int rows = 25;
        std::string arguments = "--display=terminal";
        std::string environment = "COLORTERM=truecolor";
        // The shell with job control, for Ctrl+Z: the script then waits
        // for a file named resume before it brings the program back.
        bool job_control = false;
        // Shell commands run before the program, such as a limit set.
        std::string before_program {};
        // A command the program is run through (it execs the program with
        // the arguments it is given).
        std::string through {};
    };

    explicit TmuxPane(const Options& options)
    {
        std::string pattern = (fs::temp_directory_path() / "ormit-tmux-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        m_folder = pattern;
        // The server's socket lives in the folder and goes with it.
        m_socket = (m_folder / "tmux.socket").string();
        {
            std::ofstream program(m_folder / "program.sh");
            program << "echo $$ > pid\n"
                    << options.before_program << "\nexec " << options.through << (options.through.empty() ? "" : " ")
                    << shell_quoted(ORMIT_DEMO_PROGRAM) << " " << options.arguments << "\n";
        }
        {
            std::ofstream script(m_folder / "run.sh");
            script << "stty -g > before\n";
            script << "sh program.sh\n";
            if (options.job_control) {
                script << "echo $? > stopped\n";
                script << "while [ ! -e resume ]; do sleep 0.05; done\n";
                script << "fg\n";
            }
            script << "echo $? > status\n";
            script << "stty -g > after\n";
            script << "exec sleep 600\n";
        }
        const std::string command = "cd " + shell_quoted(m_folder.string())
            + " && exec env -u TMUX -u COLORTERM LANG=C.UTF-8 " + options.environment
            + (options.job_control ? " bash -m run.sh" : " sh run.sh");
        tmux("new-session -d -x " + std::to_string(options.columns) + " -y " + std::to_string(options.rows)
            + " -s demo " + shell_quoted(command));
    }

    // The server goes first, while its socket still exists. The error code keeps a failed removal
    // from throwing out of the destructor.
    ~TmuxPane()
    {
        tmux("kill-server");
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // A copy would kill the same server and remove the same folder a second time.
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // The private socket and the empty configuration keep the user's own tmux sessions and
    // settings out of the tests. Errors are dropped, so a failed command reads as empty text, and
    // a polling caller tries again.
    std::string tmux(const std::string& arguments) const
    {
        return output_of(
            "env -u TMUX tmux -u -S " + shell_quoted(m_socket) + " -f /dev/null " + arguments + " 2>/dev/null");
    }
    std::vector<std::string> screen() const { return lines_of(tmux("capture-pane -p -t demo")); }
    // -e keeps the colour sequences and -N the trailing blanks; without -N the black cells at the
    // right edge would be missing from the rows.
    std::string coloured_screen() const { return tmux("capture-pane -e -N -p -t demo"); }
    // tmux fills in the format: "#{cursor_x} #{cursor_y}" gives, for example, "31 9", both counted
    // from 0. The newline after it is cut so that tests can compare the value directly.
    std::string state(const std::string& format) const
    {
        std::string value = tmux("display-message -p -t demo " + shell_quoted(format));
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }
    // Left unquoted so that each word is an argument of send-keys: "ab C-d" types ab and then
    // Ctrl+D.
    void keys(const std::string& keys) const { tmux("send-keys -t demo " + keys); }

    // The shell creates a file empty before echo or stty writes to it, so a file counts as present
    // once its final newline is there. That newline is not part of the value.
    std::optional<std::string> file(const std::string& name) const
    {
        std::ifstream in(m_folder / name);
        if (!in)
            return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        std::string value = text.str();
        if (value.empty() || value.back() != '\n')
            return std::nullopt; // not written completely yet
        value.pop_back();
        return value;
    }
    void create(const std::string& name) const { std::ofstream(m_folder / name) << "\n"; }
    // Gives 0 when there is no pid file. A signal sent to 0 would go to the test's own process
    // group, so a caller must check the value first.
    pid_t program() const { return static_cast<pid_t>(std::stoi(file("pid").value_or("0"))); }

    // The file is read again after the wait, so a timeout shows as an empty optional.
    std::optional<std::string> wait_for_file(const std::string& name, std::chrono::milliseconds limit) const
    {
        wait_until([&] { return file(name).has_value(); }, limit);
        return file(name);
    }
    // A row, trailing blanks cut as capture-pane cuts them.
    std::string row(int index) const
    {
        const std::vector<std::string> rows = screen();
        // A row below the last captured line reads as empty text.
        return static_cast<int>(rows.size()) > index ? rows[static_cast<std::size_t>(index)] : std::string();
    }
    bool wait_for_row(int index, const std::string& text, std::chrono::milliseconds limit) const
    {
        // The wanted text is cut in the same way as the captured row. A text of blanks alone
        // becomes empty, since npos plus 1 is 0.
        const std::string wanted = text.substr(0, text.find_last_not_of(' ') + 1);
        return wait_until([&] { return row(index) == wanted; }, limit);
    }
    // The graphics screen is up and shows colours other than black.
    bool wait_for_picture(std::chrono::milliseconds limit) const
    {
        return wait_until(
            [&] { return state("#{alternate_on}") == "1" && pane_cells(coloured_screen()).colours.size() > 1; }, limit);
    }

    // The still picture is drawn: from now on only the animation moves, a
    // small part of it. Returns the pane as it then stands.
    std::optional<PaneCells> wait_for_still_picture(std::chrono::milliseconds limit) const
    {
        // The limit applies to this wait and again to the one below, so the whole call can take
        // about twice as long.
        if (!wait_for_picture(limit))
            return std::nullopt;
        std::optional<PaneCells> still;
        wait_until(
            [&] {
                // Two captures 300 ms apart must have the same shape and agree in 95 percent of
                // the coloured cells. While the picture is still being built up, too many cells
                // differ. The rest is left to the animation.
                const PaneCells first = pane_cells(coloured_screen());
                std::this_thread::sleep_for(300ms);
                const PaneCells second = pane_cells(coloured_screen());
                if (row_lengths(first) != row_lengths(second) || !mostly_in_place(first, second, 0, 0, 95))
                    return false;
                still = second;
                return true;
            },
            limit);
        return still;
    }

    // The settings, the cursor and the main screen are back.
    void expect_given_back(const char* after) const
    {
        EXPECT_EQ(state("#{alternate_on}"), "0") << after << ": still on the alternate screen";
        EXPECT_EQ(state("#{cursor_flag}"), "1") << after << ": the cursor is still hidden";
        const std::optional<std::string> before = file("before");
        // A failed ASSERT leaves this method but not the test that called it, which goes on.
        ASSERT_TRUE(before.has_value());
        // Written by the script once the program has ended; while it is
        // stopped, read from the pane's terminal.
        std::string settings = file("after").value_or(output_of("stty -g < " + state("#{pane_tty}")));
        // file has already cut its newline while output_of keeps it, so both sources are brought
        // to the same form before the comparison.
        while (!settings.empty() && settings.back() == '\n')
            settings.pop_back();
        EXPECT_EQ(settings, *before) << after << ": the terminal's settings differ from before";
    }

private:
    fs::path m_folder;
    std::string m_socket;
};

// The three blanks put the text at column 4. The blank at the end stays, so a typed answer can be
// appended: prompt_row + "N". The 31 characters also give the cursor column a test expects.
const std::string prompt_row = "   Demo program. Return or No? ";
constexpr int prompt_index = 9; // row 10

class TerminalTmuxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef ORMIT_DEMO_PROGRAM
        GTEST_SKIP() << "the program is not built";
#else
        // Skipping here keeps the test body from running. Tests that need no tmux use plain TEST
        // and do not pass through this check.
        if (!tmux_installed())
            GTEST_SKIP() << "tmux is not installed; scripts/setup.sh installs it";
#endif
    }
};

#ifdef ORMIT_DEMO_PROGRAM

TEST(TerminalProgramTest, RefusesWhereThereIsNoTerminal)
{
    // The order of the redirections matters: standard error goes to the pipe first, then standard
    // output is thrown away. Only the message and the echoed status remain.
    const std::string output = output_of(
        shell_quoted(ORMIT_DEMO_PROGRAM) + " --display=terminal </dev/null 2>&1 >/dev/null; echo \"status $?\"");
    EXPECT_NE(output.find("needs standard input and output to be a terminal"), std::string::npos) << output;
    EXPECT_NE(output.find("status 2"), std::string::npos) << output;
}

TEST_F(TerminalTmuxTest, PromptPictureResizeAndCtrlC)
{
    TmuxPane pane({ .columns = 320, .rows = 100 });
    ASSERT_TRUE(pane.wait_for_row(prompt_index, prompt_row, 10s)) << "no prompt at row 10, column 4";
    EXPECT_EQ(pane.state("#{alternate_on} #{cursor_flag} #{cursor_x} #{cursor_y}"), "1 1 31 9")
        << "the prompt is on the alternate screen, the terminal's cursor after it";

    pane.keys("Enter");
    const std::optional<PaneCells> before = pane.wait_for_still_picture(30s);
    ASSERT_TRUE(before.has_value()) << "no still picture after Return";
    EXPECT_EQ(pane.state("#{cursor_flag}"), "0") << "the cursor is hidden on the picture";
    EXPECT_EQ(row_lengths(*before), std::vector<std::size_t>(100, 320)) << "at full size the picture fills the pane";
    EXPECT_GT(before->half_blocks, 0U) << "cells of two colours are half blocks";
    const std::set<std::string> four { "0;0;0", "0;170;0", "170;0;0", "170;85;0" };
    for (const std::string& colour : before->colours)
        EXPECT_TRUE(four.contains(colour)) << "not one of black, green, red, brown: " << colour;
    EXPECT_EQ(before->colours, four) << "the picture shows all four colours";

    // A larger terminal: the picture is drawn again, centred, in a black
    // border, 5 cells further right and down. The animation goes on
    // meanwhile, so most (not all) coloured cells must match.
    pane.tmux("resize-window -t demo -x 330 -y 110");
    const bool redrawn = wait_until(
        [&] {
            const PaneCells after = pane_cells(pane.coloured_screen());
            return row_lengths(after) == std::vector<std::size_t>(110, 330) && !after.colours.contains("default")
                && mostly_in_place(*before, after, 5, 5, 90);
        },
        10s);
    EXPECT_TRUE(redrawn) << "not redrawn centred at the new size";

    pane.keys("C-c");
    EXPECT_EQ(pane.wait_for_file("status", 10s), "130") << "Ctrl+C ends the program as an interrupt";
    pane.expect_given_back("Ctrl+C");
}

TEST_F(TerminalTmuxTest, NAtTheFirstPromptBringsBackTheScreenFromBeforeTheRun)
{
    // No COLORTERM: the 256 colours. A line written before the run stays on
    // the main screen, the prompt goes with the alternate one.
    TmuxPane pane({ .columns = 80, .rows = 25, .environment = "", .before_program = "echo written before" });
    ASSERT_TRUE(pane.wait_for_row(prompt_index, prompt_row, 10s));
    EXPECT_EQ(pane.state("#{alternate_on}"), "1");
    pane.keys("N Enter");
    EXPECT_EQ(pane.wait_for_file("status", 10s), "0");
    std::vector<std::string> rows(25);
    rows[0] = "written before";
    EXPECT_EQ(pane.screen(), rows);
    EXPECT_EQ(pane.state("#{cursor_x} #{cursor_y}"), "0 1") << "the shell goes on where it was";
    pane.expect_given_back("N");
}

TEST_F(TerminalTmuxTest, TheFilesWrittenAreNamedOnTheTerminalGivenBack)
{
    // One shot is written while the picture is up, one as the program ends
    // at the prompt after the cycle; both lines come on the main screen once
    // it is back, where its cursor was, and the shell goes on after them.
    TmuxPane pane({ .arguments = "--display=terminal --speed=max --keys='\\r' --cycles=1 --shot=1:still.txt "
                                 "--shot=end:end.txt" });
    EXPECT_EQ(pane.wait_for_file("status", 60s), "0");
    pane.expect_given_back("the end after one cycle");
    std::vector<std::string> rows(25);
    rows[0] = "ormit-demo: shot written to still.txt, 40 \u00D7 25 characters";
    rows[1] = "ormit-demo: shot written to end.txt, 40 \u00D7 25 characters";
    EXPECT_EQ(pane.screen(), rows);
    EXPECT_EQ(pane.state("#{cursor_x} #{cursor_y}"), "0 2");
}

TEST_F(TerminalTmuxTest, AFullDiskIsSaidAtOnceAndCtrlCStillEndsWith130)
{
#ifndef ORMIT_WITH_GIF
    GTEST_SKIP() << "this build records no GIF files";
#endif
    // The disk: a small tmpfs in a user and mount namespace of the program's
    // own, which fills with the recording's first frames.
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "this machine lets no user and mount namespace be made (unshare -rm)";
    TmuxPane pane({ .arguments = "--display=terminal --attract --record-scale=8 --record=disk/cycle.gif "
                                 "--shot=end:disk/end.txt",
        .through = "unshare -rm sh -c 'mkdir -p disk && mount -t tmpfs -o size=256k ormit-full disk && "
                   "exec \"$0\" \"$@\"'" });
    const std::string failure = "cannot write the recording disk/cycle.gif: No space left on device";
    // Said while the run goes on: in the terminal's title.
    EXPECT_TRUE(wait_until([&] { return pane.state("#{pane_title}").find(failure) != std::string::npos; }, 60s))
        << "title: " << pane.state("#{pane_title}");
    EXPECT_FALSE(pane.file("status").has_value()) << "the run ended by itself";
    pane.keys("C-c");
    EXPECT_EQ(pane.wait_for_file("status", 30s), "130") << "the failed recording hid the interrupt's status";
    pane.expect_given_back("Ctrl+C");
    // The failed recording's temporary went at once, so the end shot found
    // room on the full disk.
    const std::vector<std::string> rows = pane.screen();
    const auto said = [&](const std::string& line) { return std::find(rows.begin(), rows.end(), line) != rows.end(); };
    EXPECT_TRUE(said("ormit-demo: " + failure)) << ::testing::PrintToString(rows);
    EXPECT_TRUE(said("ormit-demo: shot written to disk/end.txt, 40 \u00D7 25 characters"))
        << ::testing::PrintToString(rows);
}

TEST_F(TerminalTmuxTest, EditingKeysAndCtrlDOnAnEmptyLine)
{
    TmuxPane pane({ .columns = 40, .rows = 25 });
    ASSERT_TRUE(pane.wait_for_row(prompt_index, "   Demo program. Return or No? ", 10s)) << "40 columns work too";
    pane.keys("ab C-d");
    ASSERT_TRUE(pane.wait_for_row(prompt_index, prompt_row + "ab", 5s));
    // That something does not happen cannot be waited for, so the program gets a fixed time in
    // which it could wrongly end.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(pane.file("status").has_value()) << "Ctrl+D on a line that holds text does nothing";
    pane.keys("BSpace BSpace");
    EXPECT_TRUE(pane.wait_for_row(prompt_index, prompt_row, 5s)) << "Backspace arrives as DEL";
    pane.keys("xyz");
    ASSERT_TRUE(pane.wait_for_row(prompt_index, prompt_row + "xyz", 5s));
    pane.keys("Escape");
    // Also needed before the next key: Ctrl+D ends the program on an empty line but does nothing
    // while text is left.
    EXPECT_TRUE(pane.wait_for_row(prompt_index, prompt_row, 5s)) << "a lone Esc clears the line";
    pane.keys("C-d");
    EXPECT_EQ(pane.wait_for_file("status", 10s), "0") << "Ctrl+D on the empty line closes the keyboard";
    pane.expect_given_back("Ctrl+D");
}

TEST_F(TerminalTmuxTest, KeysTypedDuringTheAnimationWaitForTheNextPrompt)
{
    TmuxPane pane({ .columns = 320, .rows = 100, .arguments = "--display=terminal --speed=10" });
    ASSERT_TRUE(pane.wait_for_row(prompt_index, prompt_row, 10s));
    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_for_picture(20s));
    pane.keys("n Enter");
    EXPECT_EQ(pane.wait_for_file("status", 60s), "0") << "the next prompt reads n and Return";
    pane.expect_given_back("n at a later prompt");
    for (const std::string& row : pane.screen())
        EXPECT_EQ(row.find_first_not_of(' '), std::string::npos) << "the screen from before the run, blank, is back";
}

TEST_F(TerminalTmuxTest, CtrlPHaltsTheAnimationAndLetsItGoOn)
{
    TmuxPane pane({ .columns = 320, .rows = 100, .arguments = "--display=terminal --speed=4" });
    ASSERT_TRUE(pane.wait_for_row(prompt_index, prompt_row, 10s));
    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_for_picture(20s));
    pane.keys("C-p");
    // Once the key has come and tmux has drawn what came before it, the
    // picture holds still; the animation moves it every frame.
    std::string halted;
    const bool held = wait_until(
        [&] {
            const std::string first = pane.coloured_screen();
            std::this_thread::sleep_for(300ms);
            halted = pane.coloured_screen();
            return halted == first;
        },
        10s);
    ASSERT_TRUE(held) << "the picture never held still after Ctrl+P";
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(pane.coloured_screen(), halted) << "the picture moved while paused";
    // The speed and the pause: in the title, and on the picture's bottom row.
    EXPECT_EQ(pane.state("#{pane_title}"), "ormit-demo \u2014 4\u00D7 \u2014 paused");
    EXPECT_NE(pane.row(99).find("4\u00D7 \u2014 paused"), std::string::npos) << pane.row(99);
    pane.keys("C-p");
    EXPECT_TRUE(wait_until([&] { return pane.coloured_screen() != halted; }, 5s)) << "it did not go on";
    EXPECT_TRUE(wait_until([&] { return pane.state("#{pane_title}") == "ormit-demo \u2014 4\u00D7"; }, 5s))
        << pane.state("#{pane_title}");
    pane.keys("C-c");
    EXPECT_EQ(pane.wait_for_file("status", 30s), "130");
}

TEST_F(TerminalTmuxTest, CtrlZGivesTheTerminalBackAndFgRedraws)
{
    TmuxPane pane({ .columns = 100, .rows = 40, .job_control = true });
    ASSERT_TRUE(pane.wait_for_row(prompt_index, prompt_row, 10s));
    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_for_picture(20s));
    pane.keys("C-z");
    ASSERT_EQ(pane.wait_for_file("stopped", 10s), std::to_string(128 + SIGTSTP)) << "the program did not stop";
    // The script is still waiting for resume and has not written after, so the settings are read
    // from the pane's terminal.
    pane.expect_given_back("Ctrl+Z");

    // Created only now, so that fg cannot bring the picture back while the stopped state is being
    // checked.
    pane.create("resume");
    EXPECT_TRUE(pane.wait_for_picture(10s)) << "the picture is not back after fg";
    EXPECT_EQ(pane.state("#{cursor_flag}"), "0");
    pane.keys("C-c");
    EXPECT_EQ(pane.wait_for_file("status", 10s), "130");
    pane.expect_given_back("Ctrl+C after fg");
}

TEST_F(TerminalTmuxTest, SignalsEndTheProgramAndGiveTheTerminalBack)
{
    struct SignalCase {
        int number;
        bool on_picture;
        std::string status;
    };
    const SignalCase cases[] {
        { SIGTERM, true, "143" },
        { SIGHUP, false, "129" },
        { SIGQUIT, true, "131" },
        { SIGINT, false, "130" },
        // Signals from other programs and from limits end it as SIGTERM does.
        { SIGUSR1, true, "138" },
        { SIGALRM, false, "142" },
        { SIGXCPU, true, "152" },
        { SIGPWR, true, "158" },
        { SIGRTMIN + 1, true, std::to_string(128 + SIGRTMIN + 1) },
        // A crash: the handler gives the terminal back and the signal kills.
        { SIGSEGV, true, std::to_string(128 + SIGSEGV) },
        { SIGTRAP, false, std::to_string(128 + SIGTRAP) },
        { SIGSYS, true, std::to_string(128 + SIGSYS) },
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(::strsignal(c.number));
        TmuxPane pane({ .columns = 80, .rows = 25 });
        ASSERT_TRUE(pane.wait_for_row(prompt_index, prompt_row, 10s));
        if (c.on_picture) {
            pane.keys("Enter");
            ASSERT_TRUE(pane.wait_for_picture(20s));
        }
        ASSERT_GT(pane.program(), 0);
        ::kill(pane.program(), c.number);
        EXPECT_EQ(pane.wait_for_file("status", 10s), c.status);
        pane.expect_given_back(::strsignal(c.number));
    }
}

// The soft limit of CPU time is reached at full speed: SIGXCPU ends the run
// through its end, and the shell gets its terminal back as it was.
TEST_F(TerminalTmuxTest, TheCpuTimeLimitEndsTheRunAndGivesTheTerminalBack)
{
    TmuxPane pane({ .columns = 80,
        .rows = 25,
        .arguments = "--display=terminal --speed=max --attract",
        .before_program = "ulimit -S -t 2" });
    EXPECT_EQ(pane.wait_for_file("status", 180s), std::to_string(128 + SIGXCPU));
    pane.expect_given_back("SIGXCPU");
}

TEST_F(TerminalTmuxTest, TheGraphicsPromptReadsAsTextAtEightyByTwentyFour)
{
    // Inside tmux no pictures are asked for: half blocks, and the prompt
    // that comes back on the graphics screen is characters.
    TmuxPane pane({ .columns = 80, .rows = 24, .arguments = "--display=terminal --speed=20" });
    ASSERT_TRUE(pane.wait_for_row(prompt_index, prompt_row, 10s));
    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_for_picture(20s));
    std::string found;
    const bool prompt = wait_until(
        [&] {
            for (const std::string& row : pane.screen()) {
                // The first prompt shows the same words on the main screen; asking for the
                // alternate screen keeps it from being taken for the graphics one.
                if (pane.state("#{alternate_on}") == "1" && row.find("Return or No?") != std::string::npos)
                    found = row;
            }
            return !found.empty();
        },
        60s);
    EXPECT_TRUE(prompt) << "no readable prompt on the graphics screen";
    EXPECT_NE(found.find("Demo program. Return or No?"), std::string::npos) << found;
    pane.keys("n Enter");
    EXPECT_EQ(pane.wait_for_file("status", 10s), "0");
    pane.expect_given_back("n at the graphics prompt");
}

TEST_F(TerminalTmuxTest, ATerminalTooSmallSaysSoUntilItGrows)
{
    TmuxPane pane({ .columns = 30, .rows = 8 });
    EXPECT_TRUE(pane.wait_for_row(4, " 40 \u00D7 10 needed, 30 \u00D7 8 here", 10s)) << pane.row(4);
    pane.tmux("resize-window -t demo -x 80 -y 25");
    EXPECT_TRUE(pane.wait_for_row(prompt_index, prompt_row, 10s)) << "the prompt once the terminal is large enough";
    pane.keys("C-c");
    EXPECT_EQ(pane.wait_for_file("status", 10s), "130");
    pane.expect_given_back("Ctrl+C");
}

// The program in a pseudo-terminal of its own, whose other end the test
// holds: nothing is read from it unless the test reads.
class PtyProgram {
public:
    // width and height: the text area in pixels, 0 where the terminal does
    // not say.
    PtyProgram(unsigned short columns, unsigned short rows, const std::vector<std::string>& arguments,
        unsigned short width = 0, unsigned short height = 0,
        const std::vector<std::pair<std::string, const char*>>& environment = {})
    {
        winsize size {};
        size.ws_col = columns;
        size.ws_row = rows;
        size.ws_xpixel = width;
        size.ws_ypixel = height;
        int child_side = -1;
        if (::openpty(&m_master, &child_side, nullptr, nullptr, &size) != 0)
            throw std::runtime_error("no pseudo-terminal");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setsid();
            ::ioctl(child_side, TIOCSCTTY, 0);
            ::dup2(child_side, 0);
            ::dup2(child_side, 1);
            ::dup2(child_side, 2);
            ::close(child_side);
            ::close(m_master);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(ORMIT_DEMO_PROGRAM));
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::setenv("TERM", "xterm-256color", 1);
            ::unsetenv("TMUX");
            // A value of none: the variable is not set.
            for (const auto& [name, value] : environment) {
                if (value != nullptr)
                    ::setenv(name.c_str(), value, 1);
                else
                    ::unsetenv(name.c_str());
            }
            ::execv(ORMIT_DEMO_PROGRAM, argv.data());
            ::_exit(127);
        }
        ::close(child_side);
    }
    ~PtyProgram()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_master);
    }
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    pid_t pid() const { return m_pid; }
    void type(const std::string& keys) const
    {
        [[maybe_unused]] const ssize_t n = ::write(m_master, keys.data(), keys.size());
    }
    // The terminal's new size: the program gets a SIGWINCH.
    void resize(unsigned short columns, unsigned short rows, unsigned short width = 0, unsigned short height = 0) const
    {
        const winsize size { rows, columns, width, height };
        ::ioctl(m_master, TIOCSWINSZ, &size);
    }
    // Reads what the program wrote until it ends or the time runs out.
    std::string read_all(std::chrono::milliseconds limit)
    {
        return read_until([](const std::string&) { return false; }, limit);
    }
    // Reads what the program wrote until done holds for it, the program ends
    // or the time runs out.
    std::string read_until(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit)
    {
        std::string bytes;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done(bytes) && !ended() && std::chrono::steady_clock::now() < end) {
            pollfd ready { m_master, POLLIN, 0 };
            if (::poll(&ready, 1, 50) > 0) {
                char buffer[65536];
                const ssize_t count = ::read(m_master, buffer, sizeof buffer);
                if (count > 0)
                    bytes.append(buffer, static_cast<std::size_t>(count));
            }
        }
        return bytes;
    }
    // What is left to read once the program has ended (or has stopped
    // writing for a moment).
    std::string read_left()
    {
        std::string bytes;
        pollfd ready { m_master, POLLIN, 0 };
        while (::poll(&ready, 1, 200) > 0) {
            char buffer[65536];
            const ssize_t count = ::read(m_master, buffer, sizeof buffer);
            if (count <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        return bytes;
    }
    // The bytes the program has written that nobody has read yet.
    int unread() const
    {
        int count = 0;
        return ::ioctl(m_master, FIONREAD, &count) == 0 ? count : 0;
    }
    // The exit status once the program has ended in time: 128 + the signal
    // for a signal.
    std::optional<int> wait_for_end(std::chrono::milliseconds limit)
    {
        wait_until([&] { return ended(); }, limit);
        return m_status;
    }

private:
    // Asks without blocking. waitpid can collect a child once, so the result is kept in m_status
    // and later calls answer from there.
    bool ended()
    {
        if (m_status)
            return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
            return false;
        // The same numbers a shell reports: an exit with 3 gives 3, an end by SIGKILL gives 137.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    int m_master = -1;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// The width (s=) of the last whole picture sent with kitty graphics (a=T);
// 0 where none was.
int last_kitty_picture_width(const std::string& output)
{
    const std::size_t command = output.rfind("\x1b_Ga=T,");
    const std::size_t key = command == std::string::npos ? command : output.find(",s=", command);
    return key == std::string::npos ? 0 : std::atoi(output.c_str() + key + 3);
}

// Ctrl+C, with the terminal read meanwhile: a program that draws pictures
// may wait for it to take them.
std::optional<int> interrupted(PtyProgram& program)
{
    program.type("\x03");
    program.read_all(10s);
    return program.wait_for_end(5s);
}

// The synchronized updates of output, in order: false where one ends that
// was not begun or one begins inside another.
bool updates_balanced(const std::string& output)
{
    const std::string begin = "\x1b[?2026h";
    const std::string end = "\x1b[?2026l";
    bool open = false;
    for (std::size_t at = output.find("\x1b[?2026"); at != std::string::npos; at = output.find("\x1b[?2026", at + 1)) {
        const bool begins = output.compare(at, begin.size(), begin) == 0;
        const bool ends = output.compare(at, end.size(), end) == 0;
        if ((begins && open) || (ends && !open))
            return false;
        open = begins ? true : ends ? false : open;
    }
    return !open;
}

TEST(TerminalProgramTest, TheRunTakesTheAlternateScreenAndTitleAndGivesThemBack)
{
    // 30 rows: the text screen's 25 leave a row below for the notice.
    PtyProgram program(80, 30, { "--display=terminal", "--terminal-graphics=blocks" });
    const auto prompt = [](const std::string& bytes) { return bytes.find("Return or No?") != std::string::npos; };
    std::string output = program.read_until(prompt, 20s);
    ASSERT_TRUE(prompt(output)) << output.substr(0, 400);
    EXPECT_TRUE(output.starts_with("\x1b[?1049h")) << "the alternate screen before anything else";
    EXPECT_EQ(output.find("\x1b]2;"), std::string::npos) << "at 1x and going, the title stays the terminal's";

    const std::string paused_title = "\x1b[22;2t\x1b]2;ormit-demo \u2014 paused\x1b\\";
    program.type("\x10");
    const auto paused = [&](const std::string& bytes) {
        return bytes.find(paused_title) != std::string::npos
            && bytes.find("paused\x1b"
                          "8")
            != std::string::npos;
    };
    std::string more = program.read_until(paused, 20s);
    EXPECT_TRUE(paused(more)) << "the title kept and set, the notice below the text: " << more;
    EXPECT_NE(more.find("\x1b[30;38H\x1b[0mpaused"), std::string::npos) << "centred on the bottom row";
    output += more;

    program.type("\x03");
    more = program.read_all(10s);
    EXPECT_EQ(program.wait_for_end(5s), 130);
    more += program.read_left();
    output += more;
    // Given back: the update ended once, the title taken back from the
    // stack, the main screen last.
    EXPECT_TRUE(updates_balanced(output)) << "an update ended twice or never";
    EXPECT_NE(more.find("\x1b[23;2t"), std::string::npos);
    EXPECT_TRUE(more.ends_with("\x1b[?1049l")) << more;
}

TEST(TerminalProgramTest, ADumbTerminalGetsOneLineAndStatusTwo)
{
    for (const char* term : { "dumb", static_cast<const char*>(nullptr) }) {
        SCOPED_TRACE(term != nullptr ? term : "no TERM");
        for (const char* display : { "--display=terminal", "--display=auto" }) {
            SCOPED_TRACE(display);
            // No desktop, so that auto takes the terminal.
            PtyProgram program(80, 25, { display }, 0, 0,
                { { "TERM", term }, { "DISPLAY", nullptr }, { "WAYLAND_DISPLAY", nullptr } });
            std::string output = program.read_all(10s);
            EXPECT_EQ(program.wait_for_end(5s), 2);
            output += program.read_left();
            EXPECT_EQ(output.find('\x1b'), std::string::npos) << "no escape sequence";
            EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
            EXPECT_NE(output.find("cannot place the cursor"), std::string::npos) << output;
        }
    }
}

// The width and height of the first sixel image after from, from its raster
// attributes; 0 where none came.
std::pair<int, int> sixel_size(const std::string& output, std::size_t from = 0)
{
    const std::size_t start = output.find("\x1bP", from);
    const std::size_t raster = start == std::string::npos ? start : output.find("q\"", start);
    if (raster == std::string::npos)
        return { 0, 0 };
    int numbers[4] {};
    if (std::sscanf(output.c_str() + raster + 2, "%d;%d;%d;%d", &numbers[0], &numbers[1], &numbers[2], &numbers[3])
        != 4)
        return { 0, 0 };
    return { numbers[2], numbers[3] };
}

TEST(TerminalProgramTest, SixelTerminalsAloneAreAskedTheLargestImageWhichThePictureFits)
{
    const std::string largest_query = "\x1b[?2;1;0S";
    const auto prompt = [](const std::string& bytes) { return bytes.find("Return or No?") != std::string::npos; };
    {
        // Device attributes without sixel: never asked.
        PtyProgram program(200, 70, { "--display=terminal" }, 1604, 1054);
        const auto asked = [](const std::string& bytes) { return bytes.find("\x1b[c") != std::string::npos; };
        std::string output = program.read_until(asked, 20s);
        ASSERT_TRUE(asked(output));
        program.type("\x1b[?62;22c");
        output += program.read_until(prompt, 20s);
        EXPECT_TRUE(prompt(output));
        output += program.read_all(1s);
        EXPECT_EQ(output.find(largest_query), std::string::npos);
        EXPECT_EQ(interrupted(program), 130);
    }
    // A window of 200 x 70 cells of 8 x 15 pixels that takes images of 1000
    // x 1000 at most: scale 4 would send 1280 columns, scale 3 sends 960.
    PtyProgram program(200, 70, { "--display=terminal" }, 1604, 1054);
    const auto asked = [](const std::string& bytes) { return bytes.find("\x1b[c") != std::string::npos; };
    std::string output = program.read_until(asked, 20s);
    ASSERT_TRUE(asked(output));
    EXPECT_EQ(output.find(largest_query), std::string::npos) << "asked before the attributes said sixel";
    program.type("\x1b[?63;1;4c");
    const auto asked_largest = [&](const std::string& bytes) { return bytes.find(largest_query) != std::string::npos; };
    std::string more = program.read_until(asked_largest, 20s);
    ASSERT_TRUE(asked_largest(more)) << "a sixel terminal is asked the largest image";
    // Return after the answers: the picture is drawn once they count.
    program.type("\x1b[?1;0;256S\x1b[?2;0;1000;1000S\x1b[?63;1;4c\r");
    const auto drawn = [](const std::string& bytes) { return sixel_size(bytes).first > 0; };
    more = program.read_until(drawn, 60s);
    const auto [width, height] = sixel_size(more);
    EXPECT_EQ(width, 960);
    EXPECT_LE(height, 1000);
    EXPECT_EQ(interrupted(program), 130);
}

TEST(TerminalProgramTest, AnswersThatComeAfterTheWaitForThemStillChooseThePicture)
{
    // A terminal busy at its start (kitty compiling its shaders) answers
    // only once the program has stopped waiting and drawn its prompt as
    // text: the answers choose kitty graphics all the same. 100 x 37 cells
    // of 9 x 18 pixels hold scale 2.
    PtyProgram program(100, 37, { "--display=terminal" }, 900, 666);
    const auto prompt = [](const std::string& bytes) { return bytes.find("Return or No?") != std::string::npos; };
    const std::string start = program.read_until(prompt, 20s);
    ASSERT_TRUE(prompt(start)) << start.substr(0, 400);
    ASSERT_NE(start.find("\x1b_Gi=31,"), std::string::npos) << "the kitty query";
    program.type("\x1b_Gi=31;OK\x1b\\\x1b[?62;c\r");
    const auto drawn = [](const std::string& bytes) { return last_kitty_picture_width(bytes) == 640; };
    EXPECT_TRUE(drawn(program.read_until(drawn, 20s))) << "the picture in kitty graphics";
    EXPECT_EQ(interrupted(program), 130);
}

TEST(TerminalProgramTest, ACellAnsweredInPixelsHoldsForTheSizesThatFollow)
{
    // A terminal whose size says no pixels is asked; its answer, 800 x 500
    // pixels over 80 x 25 cells, holds scale 2. Grown to 160 x 50 cells of
    // the same 10 x 20 pixels, it holds scale 4: not the 800 x 500 pixels of
    // the old size over the new cells.
    PtyProgram program(80, 25, { "--display=terminal", "--terminal-graphics=kitty" });
    const auto asked = [](const std::string& bytes) { return bytes.find("\x1b[14t") != std::string::npos; };
    ASSERT_TRUE(asked(program.read_until(asked, 20s)));
    program.type("\x1b[4;500;800t\x1b[?62;c\r");
    for (const auto& [columns, rows, width] : { std::array { 80, 25, 640 }, std::array { 160, 50, 1280 } }) {
        SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
        program.resize(static_cast<unsigned short>(columns), static_cast<unsigned short>(rows));
        const int wanted = width; // clang 14 cannot capture a structured binding
        const auto drawn = [wanted](const std::string& bytes) { return last_kitty_picture_width(bytes) == wanted; };
        const std::string output = program.read_until(drawn, 20s);
        EXPECT_EQ(last_kitty_picture_width(output), width);
    }
    EXPECT_EQ(interrupted(program), 130);
}

// The text written, without the sequences around it.
std::string text_of(const std::string& output)
{
    std::string text;
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (output[i] == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
            i += 2;
            while (i < output.size() && (output[i] < 0x40 || output[i] > 0x7E))
                ++i;
        } else {
            text += output[i];
        }
    }
    return text;
}

TEST(TerminalProgramTest, AGridBeyondAnyTerminalIsCappedAndTheProgramRuns)
{
    // 30000 x 30000 cells would take gigabytes; the grid stops at 1000.
    PtyProgram program(30000, 30000, { "--display=terminal", "--terminal-graphics=blocks", "--keys=n\\r" });
    const std::string output = program.read_all(20s);
    EXPECT_EQ(program.wait_for_end(5s), 0) << output.substr(0, 400);
    EXPECT_EQ(output.find("bad_alloc"), std::string::npos);
    EXPECT_NE(output.find("Return or No?"), std::string::npos);
}

TEST(TerminalProgramTest, SigtermEndsTheProgramWhileNobodyReadsItsTerminal)
{
    // A large terminal, the picture drawn in full: the first frames fill
    // what the terminal holds, and nobody reads.
    PtyProgram program(320, 100, { "--display=terminal", "--terminal-graphics=blocks", "--keys=\\r" });
    // The terminal holds 4 KB unread, what it takes before a writer waits;
    // a frame at this size is many times more.
    ASSERT_TRUE(wait_until([&] { return program.unread() >= 4000; }, 20s)) << "the terminal never filled";
    ::kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait_for_end(5s), 143) << "SIGTERM is honoured while a write waits";
}

TEST(TerminalProgramTest, RepliesToTheQueriesNeverReachThePrompt)
{
    // A terminal that answers as a sixel one would, with keys typed before
    // the answers: the answers go, the keys stay.
    PtyProgram program(80, 25, { "--display=terminal", "--terminal-graphics=blocks" });
    // At the prompt the terminal is the program's: what comes in is read.
    std::string output = program.read_until(
        [](const std::string& bytes) { return bytes.find("Return or No?") != std::string::npos; }, 20s);
    ASSERT_NE(output.find("Return or No?"), std::string::npos) << "no prompt";
    program.type("ab\x1b_Gi=31;OK\x1b\\\x1b[?63;1;4c\x1b[4;400;640tcd");
    output += program.read_until(
        [&](const std::string& bytes) { return text_of(output + bytes).find("abcd") != std::string::npos; }, 20s);
    program.type("\r");
    output += program.read_all(1s);
    const std::string text = text_of(output);
    EXPECT_NE(text.find("abcd"), std::string::npos) << "the keys typed reach the prompt: " << text.substr(0, 80);
    EXPECT_EQ(output.find("abGi"), std::string::npos);
    EXPECT_EQ(output.find("63;1;4c"), std::string::npos);
    program.type("\x03");
    EXPECT_EQ(program.wait_for_end(5s), 130);
}

TEST(TerminalProgramTest, RepliesOfAnyLengthAndKindNeverReachThePrompt)
{
    // Replies longer than any key, of kinds the start-up never asks for,
    // and one far beyond what is held, between keys typed at the prompt:
    // nothing of them is typed.
    PtyProgram program(80, 25, { "--display=terminal", "--terminal-graphics=blocks" });
    std::string output = program.read_until(
        [](const std::string& bytes) { return bytes.find("Return or No?") != std::string::npos; }, 20s);
    ASSERT_NE(output.find("Return or No?"), std::string::npos) << "no prompt";
    program.type("ab\x1b[?61;4;6;7;14;21;22;23;24;28;32;42;52c\x1b_Gi=31;" + std::string(100, 'E')
        + "\x1b\\\x1bP1$r0m\x1b\\\x1b]11;rgb:1e1e/1e1e/1e1e\x07\x1b]10;" + std::string(10'000, 'z') + "\x1b\\cd");
    output += program.read_until(
        [&](const std::string& bytes) { return text_of(output + bytes).find("abcd") != std::string::npos; }, 20s);
    const std::string text = text_of(output);
    EXPECT_NE(text.find("abcd"), std::string::npos) << "the keys typed reach the prompt: " << text.substr(0, 200);
    for (const char* leaked : { "52c", "EEEE", "1$r", "rgb:", "zzzz" })
        EXPECT_EQ(text.find(leaked), std::string::npos) << leaked;
    program.type("\x03");
    program.read_all(5s);
    EXPECT_EQ(program.wait_for_end(5s), 130);
}

// The most the process has held in memory at once, in kilobytes; 0 where it
// cannot be read.
long peak_memory_kb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:"))
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

TEST(TerminalProgramTest, APixelSizeBeyondAnyTerminalIsCappedAndNothingRecordedIsLost)
{
    // A terminal that says its text area is 65535 x 65535 pixels, and one
    // that answers 1000000 x 1000000: the picture is drawn at no more than
    // 8192 pixels across, in memory a real terminal's picture takes, and
    // SIGTERM ends the run with the recording and the end shot kept.
    constexpr int largest_side = 8192;
    constexpr long sane_peak_kb = 1'500'000;
    struct LyingTerminal {
        const char* what;
        unsigned short width;
        unsigned short height;
        std::string answer;
    };
    const std::vector<LyingTerminal> cases {
        { "the size says 65535 x 65535", 65535, 65535, "" },
        { "the answer says 1000000 x 1000000", 0, 0, "\x1b[4;1000000;1000000t\x1b[?62;c" },
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const LyingTerminal& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path folder
            = fs::temp_directory_path() / ("ormit-lying-" + std::to_string(::getpid()) + "-" + std::to_string(i));
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::vector<std::string> arguments { "--display=terminal", "--terminal-graphics=kitty", "--keys=\\r",
            "--shot=end:" + (folder / "end.txt").string() };
#ifdef ORMIT_WITH_GIF
        arguments.push_back("--record=" + (folder / "run.gif").string());
#endif
        PtyProgram program(80, 25, arguments, c.width, c.height);
        std::string output;
        if (!c.answer.empty()) {
            const auto asked = [](const std::string& bytes) { return bytes.find("\x1b[14t") != std::string::npos; };
            output = program.read_until(asked, 20s);
            ASSERT_TRUE(asked(output)) << "the size in pixels is asked";
            program.type(c.answer);
        }
        const auto drawn = [](const std::string& bytes) { return last_kitty_picture_width(bytes) > 0; };
        output += program.read_until(drawn, 120s);
        const int width = last_kitty_picture_width(output);
        EXPECT_GT(width, 0) << "the picture is drawn";
        EXPECT_LE(width, largest_side);
        const long peak_kb = peak_memory_kb(program.pid());
        EXPECT_LT(peak_kb, sane_peak_kb);
        ::kill(program.pid(), SIGTERM);
        program.read_all(60s);
        EXPECT_EQ(program.wait_for_end(10s), 143) << "SIGTERM is honoured";
        std::vector<std::string> written;
        for (const auto& entry : fs::directory_iterator(folder))
            written.push_back(entry.path().filename().string());
        std::sort(written.begin(), written.end());
#ifdef ORMIT_WITH_GIF
        EXPECT_EQ(written, (std::vector<std::string> { "end.txt", "run.gif" })) << "no temporary is left";
        EXPECT_GT(fs::exists(folder / "run.gif") ? fs::file_size(folder / "run.gif") : 0, 0U);
#else
        EXPECT_EQ(written, std::vector<std::string> { "end.txt" });
#endif
        EXPECT_GT(fs::exists(folder / "end.txt") ? fs::file_size(folder / "end.txt") : 0, 0U);
        fs::remove_all(folder);
    }
}

#endif

} // namespace
