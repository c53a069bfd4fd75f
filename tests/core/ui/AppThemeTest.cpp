/*
 * Checks how a background, an optional font family, a font size and a button colour turn into a
 * full theme, and how that theme reaches Qt. buildAppTheme returns a value that can be inspected
 * alone, while applyAppTheme pushes it into the palette, font and style sheet of the whole
 * application. That state is shared between tests, so the test that applies a theme puts the
 * default look back at its end. The drop-down test styles only a window of its own and measures a
 * real popup on screen.
 */
#include "core/Os.h"
#include "core/ui/AppStyle.h"
#include "core/ui/AppTheme.h"

#include "support/FakePlatform.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Comparing colours as AARRGGBB text keeps failures readable and includes the alpha, so an opaque
// colour never matches its transparent twin.
QString hex(const QColor &c)
{
    return QString::asprintf("%08X", c.rgba());
}

TEST(AppTheme, DerivedColours)
{
    struct Case
    {
        QRgb background;
        QRgb button;
        // Expected primary (p) and background (b), then b less 20 per channel, b under 6% and 18%
        // black, and p at 14% over b. In the first row F8 is 248: 248 - 20 = 228 (E4), 248 * 0.94
        // = 233.1 (E9), 248 * 0.82 = 203.4 (CB). Red of p14 is 8 * 0.14 + 248 * 0.86 = 214.4 (D6).
        QRgb p, b, b20, b6, b18, p14;
    };
    const Case cases[] = {
        // The defaults: background F8F8F8, button blue-700.
        {0xFFF8F8F8, 0xFF084298, 0xFF084298, 0xFFF8F8F8, 0xFFE4E4E4, 0xFFE9E9E9, 0xFFCBCBCB, 0xFFD6DEEA},
        // Transparent colours count as the same colours, opaque.
        {0x00F8F8F8, 0x10084298, 0xFF084298, 0xFFF8F8F8, 0xFFE4E4E4, 0xFFE9E9E9, 0xFFCBCBCB, 0xFFD6DEEA},
        // Black stays black: no channel goes below 0.
        {0xFF000000, 0xFF0D6EFD, 0xFF0D6EFD, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF010F23},
        // Channels below 20 clip one by one.
        {0xFF10FF14, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF10FF14, 0xFF00EB00, 0xFF0FF012, 0xFF0DD110, 0xFF31FF35},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(hex(QColor::fromRgba(c.background)).toStdString());
        const AppTheme t = buildAppTheme(QColor::fromRgba(c.background), std::nullopt, 16, QColor::fromRgba(c.button));
        EXPECT_EQ(hex(t.primary), hex(QColor::fromRgba(c.p)));
        EXPECT_EQ(hex(t.background), hex(QColor::fromRgba(c.b)));
        EXPECT_EQ(hex(t.bar), hex(QColor::fromRgba(c.b20)));
        EXPECT_EQ(hex(t.subtle), hex(QColor::fromRgba(c.b6)));
        EXPECT_EQ(hex(t.outline), hex(QColor::fromRgba(c.b18)));
        EXPECT_EQ(hex(t.primaryTint), hex(QColor::fromRgba(c.p14)));
        // The error colours are the same for every row: they follow neither the background nor the
        // button colour.
        EXPECT_EQ(hex(t.error), QStringLiteral("FFB42318"));
        EXPECT_EQ(hex(t.errorContainer), QStringLiteral("FFF9E3E1"));
        // Dereferencing an empty optional is undefined, so this check has to end the test instead
        // of letting the next line run.
        ASSERT_TRUE(t.bottomBar.has_value());
        EXPECT_EQ(hex(*t.bottomBar), hex(t.bar));
    }
}

TEST(AppTheme, DarkenBy20AndDarkenColor)
{
    EXPECT_EQ(hex(darkenBy20(QColor::fromRgba(0xFFF8F8F8))), QStringLiteral("FFE4E4E4"));
    EXPECT_EQ(hex(darkenBy20(QColor::fromRgba(0x80101010))), QStringLiteral("FF000000")) << "made opaque, 16 clips to 0";
    EXPECT_EQ(hex(darkenBy20(QColor::fromRgba(0xFF141414))), QStringLiteral("FF000000"));
    EXPECT_EQ(hex(darkenColor(QColor::fromRgba(0xFFFFFFFF), 0)), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(hex(darkenColor(QColor::fromRgba(0xFFFFFFFF), 1)), QStringLiteral("FF000000"));
    // 255 * 0.5 is 127.5, and the fraction is dropped: 7F, not 80.
    EXPECT_EQ(hex(darkenColor(QColor::fromRgba(0xFFFFFFFF), 0.5)), QStringLiteral("FF7F7F7F"));
    // Over a transparent colour, the black itself remains.
    EXPECT_EQ(hex(darkenColor(QColor::fromRgba(0x00FFFFFF), 0.5)), QStringLiteral("80000000"));
}

TEST(AppTheme, TextStylesScaleWithTheFontSize)
{
    // Sizes for font size 16, in the index order of textStyles. Reordering the text roles means
    // reordering this table too.
    const double standard[textRoleCount] = {57, 45, 36, 32, 28, 24, 22, 16, 14, 16, 14, 12, 14, 12, 11};
    struct Case
    {
        double fontSize;
        double factor;
    };
    // The factor is fontSize / 16, so 20 gives 1.25 and the 57 of the first style becomes 71.25.
    for (const Case c : {Case{16, 1}, Case{32, 2}, Case{20, 1.25}, Case{8, 0.5}}) {
        const AppTheme t = buildAppTheme(Qt::white, QStringLiteral("Noto Sans"), c.fontSize, Qt::blue);
        for (int i = 0; i < textRoleCount; ++i) {
            SCOPED_TRACE(::testing::Message() << "size " << c.fontSize << " style " << i);
            EXPECT_DOUBLE_EQ(t.textStyles[i].size, standard[i] * c.factor);
            EXPECT_EQ(t.textStyles[i].family, QStringLiteral("Noto Sans"));
            EXPECT_EQ(t.textStyles[i].color, QColor(Qt::black));
        }
    }
    EXPECT_DOUBLE_EQ(buildAppTheme(Qt::white, std::nullopt, 20, Qt::blue).style(TextRole::BodyMedium).size, 17.5);
}

TEST(AppTheme, SystemFontKeepsThePlatformFamily)
{
    const AppTheme t = buildAppTheme(Qt::white, std::nullopt, 16, Qt::blue);
    for (const AppTextStyle &style : t.textStyles)
        EXPECT_FALSE(style.family.has_value());
    // Style sizes are pixels and QFont gets points, at 0.75 point per pixel: 14 becomes 10.5, and
    // the 20 below becomes 15.
    const QFont font = appFont(t.style(TextRole::BodyMedium));
    EXPECT_FALSE(font.family().isEmpty());
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 14 * 0.75);
    const QFont named = appFont(AppTextStyle{20, QStringLiteral("ZCOOL XiaoWei"), Qt::black});
    EXPECT_EQ(named.families().value(0), QStringLiteral("ZCOOL XiaoWei"));
    EXPECT_DOUBLE_EQ(named.pointSizeF(), 15);
}

TEST(AppTheme, DensityIsCompactOnPhones)
{
    for (Os os : {Os::Android, Os::iOS, Os::Windows, Os::Linux, Os::macOS}) {
        ScopedCurrentOs scoped(os);
        // isDesktop() has to be asked after the override above is in place, since the expected
        // density depends on the system being simulated.
        const VisualDensity expected = isDesktop() ? VisualDensity{0, 0} : VisualDensity{-2, -2};
        EXPECT_EQ(appVisualDensity(), expected) << osName(os);
        EXPECT_EQ(buildAppTheme(Qt::white, std::nullopt, 16, Qt::blue).density, expected) << osName(os);
    }
}

TEST(AppStyle, AppliedThemeReachesPaletteFontAndStyleSheet)
{
    const AppTheme t = buildAppTheme(QColor::fromRgba(0xFFF0F0F0), std::nullopt, 24, QColor::fromRgba(0xFF3D8BFD));
    // From here to the restoring call the checks are all EXPECT. An ASSERT would return early on
    // failure and leave this theme active for the tests that follow.
    applyAppTheme(t);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), t.background);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), t.primaryTint);
    EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, QPalette::Text).alpha(), 97);
    // Font size 24 scales by 24 / 16 = 1.5, so the 14 pixel body text becomes 21 pixels, or 15.75
    // points.
    EXPECT_DOUBLE_EQ(QApplication::font().pointSizeF(), 14 * 1.5 * 0.75);
    const QString sheet = qApp->styleSheet();
    EXPECT_TRUE(sheet.contains(QStringLiteral("rgba(61, 139, 253, 255)"))) << "the button colour is in the sheet";
    EXPECT_TRUE(sheet.contains(QStringLiteral("QPushButton[look=\"filled\"]")));
    EXPECT_EQ(currentAppTheme().fontSize, 24);
    // Back to the default look for the other tests.
    applyAppTheme(buildAppTheme(QColor::fromRgba(0xFFF8F8F8), std::nullopt, 16, QColor::fromRgba(0xFF084298)));
}

} // namespace

namespace {

// A drop-down of three rows shows all three, whole, without scrolling.
TEST(AppStyleLook, DropDownShowsEveryRowWhole)
{
    const AppTheme theme = buildAppTheme(QColor::fromRgba(0xFFF8F8F8), std::nullopt, 16, QColor::fromRgba(0xFF084298));
    QWidget window;
    // Set on the window and not on qApp, so the sheet goes away with the window and no other test
    // sees it.
    window.setStyleSheet(appStyleSheet(theme));
    window.resize(800, 600);
    auto *column = new QVBoxLayout(&window);
    auto *box = new QComboBox(&window);
    for (const char *label : {"重名跳过", "重名覆盖", "重名追加"})
        box->addItem(QString::fromUtf8(label));
    column->addWidget(new QLabel(QStringLiteral("目标笔记本"), &window));
    column->addWidget(box);
    column->addStretch(1);
    window.show();
    // The popup is placed from the box's position on screen, so the window has to be up before the
    // popup opens.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    box->showPopup();
    QAbstractItemView *view = box->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 2000));
    // Keeps the event loop running a little longer, so that pending layout and scrolling can
    // finish before any geometry is read.
    QTest::qWait(50);
    // visualRect() below answers in viewport coordinates, so the two can be compared directly.
    // QRect::bottom() is the last row of pixels inside the rectangle, which is why equality still
    // counts as whole.
    const QRect shown = view->viewport()->rect();
    for (int row = 0; row < box->count(); ++row) {
        const QRect rect = view->visualRect(box->model()->index(row, 0));
        EXPECT_TRUE(rect.top() >= shown.top() && rect.bottom() <= shown.bottom())
            << row << ": " << rect.top() << ".." << rect.bottom() << " in " << shown.height();
    }
    // No scroll arrows: the rows need no scrolling.
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
    // The scroll arrows are a private Qt class that findChildren cannot be given as a type, so
    // they are recognised by class name.
    for (QWidget *part : view->window()->findChildren<QWidget *>())
        EXPECT_FALSE(part->isVisible() && QByteArray(part->metaObject()->className()).contains("Scroller"));
    // Nothing of the list is cut off by the frame around it.
    const QRect inFrame(view->viewport()->mapTo(view->window(), QPoint(0, 0)), view->viewport()->size());
    // The popup is a top-level window of its own, so its rect is the outer frame. The viewport was
    // mapped into that window's coordinates first.
    EXPECT_TRUE(view->window()->rect().contains(inFrame))
        << inFrame.top() << ".." << inFrame.bottom() << " in " << view->window()->height();
    // The list opens below the box, so that it never hides the box or what lies above it.
    EXPECT_GE(view->window()->geometry().top(), box->mapToGlobal(QPoint(0, box->height())).y() - 2);
    box->hidePopup();
}

} // namespace
