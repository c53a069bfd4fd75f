/*
 * Feeds press, release and cancel events to a PreviewBlockTapDetector and checks which of them
 * count as a tap. A tap calls the callback with the block number and the height fraction, and
 * pointerUp() returns whether it did so. A press serves one release at most.
 */
#include "editor/preview/PreviewBlockTapDetector.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

struct TapCase
{
    const char *name;
    Qt::MouseButton button;
    QPointF down;
    QPointF up;
    // Empty when the block has no layout yet; the release is then not reported.
    std::optional<double> height;
    bool reports;
    double fraction;
};

void PrintTo(const TapCase &c, std::ostream *os) { *os << c.name; }

class TapDetector : public testing::TestWithParam<TapCase>
{
};

TEST_P(TapDetector, TellsTapsFromDrags)
{
    const TapCase &c = GetParam();
    QList<std::pair<int, double>> taps;
    PreviewBlockTapDetector detector(4, [&taps](int block, double fraction) { taps.append({block, fraction}); });
    detector.pointerDown(c.down, c.button);
    EXPECT_EQ(detector.pointerUp(c.up, c.height), c.reports);
    if (c.reports) {
        ASSERT_EQ(taps.size(), 1);
        EXPECT_EQ(taps[0].first, 4);
        EXPECT_DOUBLE_EQ(taps[0].second, c.fraction);
    } else {
        EXPECT_TRUE(taps.isEmpty());
    }
}

// The fraction uses the release point: 30 / 40 = 0.75, though the press was at 25. A move of
// exactly 18 is still a tap. The distance is measured in a straight line, so 13 by 13, about 18.4,
// is too far.
INSTANTIATE_TEST_SUITE_P(
    Table, TapDetector,
    testing::Values(TapCase{"still", Qt::LeftButton, {10, 25}, {10, 30}, 40.0, true, 0.75},
                    TapCase{"moved_18", Qt::LeftButton, {0, 0}, {18, 0}, 100.0, true, 0.0},
                    TapCase{"moved_19", Qt::LeftButton, {0, 0}, {0, 19}, 100.0, false, 0},
                    TapCase{"diagonal_over_18", Qt::LeftButton, {0, 0}, {13, 13}, 100.0, false, 0},
                    TapCase{"secondary_button", Qt::RightButton, {5, 5}, {5, 5}, 100.0, false, 0},
                    TapCase{"no_layout", Qt::LeftButton, {5, 5}, {5, 5}, std::nullopt, false, 0},
                    TapCase{"zero_height", Qt::LeftButton, {5, 5}, {5, 5}, 0.0, false, 0}),
    [](const testing::TestParamInfo<TapCase> &info) { return std::string(info.param.name); });

TEST(TapDetector, CancelAndReleaseForgetThePress)
{
    int taps = 0;
    PreviewBlockTapDetector detector(0, [&taps](int, double) { ++taps; });
    detector.pointerDown({1, 1}, Qt::LeftButton);
    detector.pointerCancel();
    EXPECT_FALSE(detector.pointerUp({1, 1}, 10.0));
    detector.pointerDown({1, 1}, Qt::LeftButton);
    EXPECT_TRUE(detector.pointerUp({1, 1}, 10.0));
    // The release before this one used up the press.
    EXPECT_FALSE(detector.pointerUp({1, 1}, 10.0));
    EXPECT_EQ(taps, 1);
}

}  // namespace
