#include "platform/changes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ormit::platform {
namespace {

// A picture of 5 x 4 written as its rows, one character a pixel.
std::vector<std::uint8_t> picture(const char* rows)
{
    const std::string text(rows);
    std::vector<std::uint8_t> pixels(text.begin(), text.end());
    return pixels;
}

const char* const before = "abcde"
                           "fghij"
                           "klmno"
                           "pqrst";

TEST(ChangedColumnsTest, FindTheFirstAndLastDifferenceAtEveryPlaceOfRowsOfAnyWidth)
{
    // Rows compared eight pixels at a time from both ends: every width up to
    // a few words, every pair of places, rows that start off a word's edge.
    std::vector<std::uint8_t> shown(48, 7);
    for (int start = 0; start < 3; ++start) {
        for (int width = 0; width <= 40; ++width) {
            const std::uint8_t* old_row = shown.data() + start;
            EXPECT_TRUE(changed_columns(old_row, old_row, width).empty()) << width;
            for (int first = 0; first < width; ++first) {
                for (int last = first; last < width; ++last) {
                    std::vector<std::uint8_t> now = shown;
                    now[static_cast<std::size_t>(start + first)] = 1;
                    now[static_cast<std::size_t>(start + last)] = 2;
                    ASSERT_EQ(changed_columns(now.data() + start, old_row, width), (ColumnSpan { first, last }))
                        << "start " << start << ", width " << width << ", " << first << ".." << last;
                }
            }
        }
    }
}

TEST(ShownPictureTest, EachRowGivesItsFirstAndLastChangedColumnAndTheBandHoldsThemAll)
{
    struct Case {
        const char* now;
        std::vector<ColumnSpan> rows;
        Rect band;
    };
    const ColumnSpan none {};
    const Case cases[] {
        { before, { none, none, none, none }, Rect {} },
        { "abcde"
          "fgXij"
          "klmno"
          "pqrst",
            { none, { 2, 2 }, none, none }, Rect { 2, 1, 1, 1 } },
        // The first and last columns; a row changed at both ends and
        // between them unchanged is one span.
        { "Xbcde"
          "fghij"
          "klmno"
          "XqrsX",
            { { 0, 0 }, none, none, { 0, 4 } }, Rect { 0, 0, 5, 4 } },
        { "abcde"
          "fghiX"
          "kXmno"
          "pqrst",
            { none, { 4, 4 }, { 1, 1 }, none }, Rect { 1, 1, 4, 2 } },
        { "XXXXX"
          "XXXXX"
          "XXXXX"
          "XXXXX",
            { { 0, 4 }, { 0, 4 }, { 0, 4 }, { 0, 4 } }, Rect { 0, 0, 5, 4 } },
    };
    for (const Case& c : cases) {
        ShownPicture shown;
        shown.show_all(picture(before).data(), 5, 4);
        const std::vector<std::uint8_t> now = picture(c.now);
        EXPECT_EQ(shown.compare(now.data()), c.band) << c.now;
        EXPECT_EQ(shown.rows(), c.rows) << c.now;
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(shown.changed_in_row(now.data(), y), c.rows[static_cast<std::size_t>(y)]) << c.now << " " << y;
    }
}

TEST(ShownPictureTest, OnlyTheAreaShownIsTakenIntoTheCopy)
{
    ShownPicture shown;
    EXPECT_FALSE(shown.holds(5, 4));
    shown.show_all(picture(before).data(), 5, 4);
    EXPECT_TRUE(shown.holds(5, 4));
    EXPECT_FALSE(shown.holds(4, 5));
    const std::vector<std::uint8_t> now = picture("XXXXX"
                                                  "XXXXX"
                                                  "XXXXX"
                                                  "XXXXX");
    // Rows 1 and 2, columns 1 to 3, then an area partly off the picture.
    shown.show(now.data(), Rect { 1, 1, 3, 2 });
    EXPECT_EQ(shown.compare(now.data()), (Rect { 0, 0, 5, 4 }));
    EXPECT_EQ(shown.rows(), (std::vector<ColumnSpan> { { 0, 4 }, { 0, 4 }, { 0, 4 }, { 0, 4 } }));
    shown.show(now.data(), Rect { -2, 2, 9, 7 });
    EXPECT_EQ(shown.compare(now.data()), (Rect { 0, 0, 5, 2 }));
    EXPECT_EQ(shown.rows(), (std::vector<ColumnSpan> { { 0, 4 }, { 0, 4 }, {}, {} }));
    EXPECT_EQ(std::vector<std::uint8_t>(shown.pixels(), shown.pixels() + 20),
        picture("abcde"
                "fXXXj"
                "XXXXX"
                "XXXXX"));
    // Rows marked 0 are taken as unchanged; rows past the marks are compared.
    const std::vector<std::uint8_t> marks { 0, 1 };
    EXPECT_EQ(shown.compare(picture(before).data(), marks), (Rect { 0, 1, 5, 3 }));
    EXPECT_EQ(shown.rows(), (std::vector<ColumnSpan> { {}, { 1, 3 }, { 0, 4 }, { 0, 4 } }));
    shown.clear();
    EXPECT_FALSE(shown.holds(5, 4));
}

} // namespace
} // namespace ormit::platform
