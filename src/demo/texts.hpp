#pragma once
// The demo's texts, byte for byte in code page 866. Their lengths count:
// the ticker's limits are in bytes.

#include <string_view>

namespace ormit::demo {

constexpr std::string_view prompt_text = "Demo program. Return or No";
constexpr std::string_view quit_upper = "N";
constexpr std::string_view quit_lower = "n";
constexpr std::string_view ticker_head = "...........Computer....";
constexpr std::string_view ticker_tail = "......Ormit....";
constexpr std::string_view default_text
    = "............Personal Computer ORMIT-1...cpu8088/4.77Mhz/Ram:608kb/FDD:2x1.44mb/HDD:Ide250mb/Internal CGA.";
// "........КОМПЬЮТЕР ОРМИТ-1......КОМПЬЮТЕР ОРМИТ-1..........."
constexpr std::string_view banner_text = "........"
                                         "\x8A\x8E\x8C\x8F\x9C\x9E\x92\x85\x90 \x8E\x90\x8C\x88\x92-1"
                                         "......"
                                         "\x8A\x8E\x8C\x8F\x9C\x9E\x92\x85\x90 \x8E\x90\x8C\x88\x92-1"
                                         "...........";

static_assert(prompt_text.size() == 26);
static_assert(ticker_head.size() == 23);
static_assert(ticker_tail.size() == 15);
static_assert(default_text.size() == 105);
static_assert(banner_text.size() == 59);

} // namespace ormit::demo
