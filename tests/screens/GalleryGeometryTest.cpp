/*
 * Checks the gallery's column count and decode width against a table of widths and ratios, and
 * that a file lookup keeps its first answer for a path.
 */
#include "screens/GalleryGeometry.h"
#include "support/TestNames.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One row of the table. For width 700 and 5 columns, (700 - 12 - 24) / 5 is 132.8, so 133 at ratio
// 1 and 266 at ratio 2. The step from 3 to 4 columns lies between 489 and 490.
struct GridCase
{
    double width;
    double ratio;
    int columns;
    int decodeWidth;
};

class GalleryGridTest : public ::testing::TestWithParam<GridCase>
{
};

TEST_P(GalleryGridTest, ColumnsAndDecodeWidth)
{
    const GridCase c = GetParam();
    EXPECT_EQ(GalleryGeometry::columnCount(c.width), c.columns);
    EXPECT_EQ(GalleryGeometry::decodeWidth(c.width, c.ratio), c.decodeWidth);
}

// (w - 12 - 6 (n - 1)) / n * ratio, rounded and clamped to 1..4096.
INSTANTIATE_TEST_SUITE_P(Widths, GalleryGridTest,
                         ::testing::Values(GridCase{300, 1, 3, 92}, GridCase{700, 1, 5, 133}, GridCase{700, 2, 5, 266},
                                           GridCase{1000, 1, 6, 160}, GridCase{489, 1, 3, 155},
                                           GridCase{490, 1, 4, 115}, GridCase{0, 1, 3, 1},
                                           GridCase{20000, 3, 6, 4096}),
                         [](const ::testing::TestParamInfo<GridCase> &info) {
                             // Test names must be unique and free of dots, hence the casts to int.
                             // Width 700 occurs twice, so the ratio is needed in the name.
                             return "Width" + std::to_string(int(info.param.width)) + "AtRatio"
                                 + std::to_string(int(info.param.ratio));
                         });

TEST(GalleryFileCache, KeepsTheFirstAnswer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("later.png"));
    EXPECT_FALSE(cachedFileExists(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(cachedFileExists(path));

    const QString present = dir.filePath(QStringLiteral("present.png"));
    QFile second(present);
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    second.close();
    EXPECT_TRUE(cachedFileExists(present));
    // Removal goes unnoticed just as creation did above: both answers, yes and no, are kept.
    ASSERT_TRUE(QFile::remove(present));
    EXPECT_TRUE(cachedFileExists(present));
}

} // namespace
