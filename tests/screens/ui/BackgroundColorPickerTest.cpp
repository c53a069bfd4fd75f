/*
 * Checks that a picker's text fields, sliders, channel values and save button stay in step. A
 * table-driven test puts text into the red field, commits it in one of three ways and compares the
 * outcome; two plain tests cover a slider moved under a focused field, and the reset button with
 * the restart note. They share a fixture whose picker is already on screen and reports saves into
 * a list.
 */
#include "screens/ui/BackgroundColorPicker.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

enum class Commit { Enter, FocusLoss, Save };

struct ChannelCase
{
    const char *name;
    QString typed;
    Commit commit;
    int channel;
    QString text;
};

// Makes gtest print the case name in a failure instead of the raw bytes of the struct.
void PrintTo(const ChannelCase &c, std::ostream *os) { *os << c.name; }

class ChannelFieldTest : public ::testing::TestWithParam<ChannelCase>
{
protected:
    // The saved colour 0xFF6478C8 gives the channels 100, 120 and 200 that the tests rely on.
    // Focus and clicks need an exposed window, hence the wait.
    ChannelFieldTest() : picker(0xFF6478C8u, defaultStartup, [this](Argb color) { saved.append(color); })
    {
        picker.resize(400, 400);
        picker.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&picker));
    }

    static constexpr Argb defaultStartup = 0xFFF8F8F8u;
    // Declared before picker, so the list the callback appends to is built first and destroyed
    // last.
    QList<Argb> saved;
    BackgroundColorPicker picker;
};

TEST_P(ChannelFieldTest, CommitClampsOrRestores)
{
    const ChannelCase &c = GetParam();
    // Saving needs a colour that differs from the saved one.
    if (c.commit == Commit::Save)
        picker.slider(2)->setValue(0xC9);
    QLineEdit *red = picker.field(0);
    red->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return red->hasFocus(); }, 2000));
    red->setText(c.typed);  // as pasted: the field's own filter is bypassed
    switch (c.commit) {
    case Commit::Enter:
        QTest::keyClick(red, Qt::Key_Return);
        break;
    case Commit::FocusLoss:
        picker.field(1)->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !red->hasFocus(); }, 2000));
        break;
    case Commit::Save:
        // No Enter comes first: the click itself must take in the pending 300, clamp it to 255 and
        // save that.
        QTest::mouseClick(picker.saveButton(), Qt::LeftButton);
        break;
    }
    EXPECT_EQ(picker.channel(0), c.channel);
    EXPECT_EQ(red->text(), c.text);
    EXPECT_EQ(picker.slider(0)->value(), c.channel);
    if (c.commit == Commit::Save) {
        ASSERT_EQ(saved.size(), 1);
        EXPECT_EQ(saved[0], rgbToColor(c.channel, 0x78, 0xC9));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Typed, ChannelFieldTest,
    ::testing::Values(ChannelCase{"AboveRangeOnEnter", QStringLiteral("300"), Commit::Enter, 255, QStringLiteral("255")},
                      ChannelCase{"EmptyOnFocusLoss", QString(), Commit::FocusLoss, 0x64, QStringLiteral("100")},
                      ChannelCase{"NotANumberOnEnter", QStringLiteral("abc"), Commit::Enter, 0x64, QStringLiteral("100")},
                      ChannelCase{"NumberOnFocusLoss", QStringLiteral(" 7 "), Commit::FocusLoss, 7, QStringLiteral("7")},
                      ChannelCase{"UncommittedValueIsSaved", QStringLiteral("300"), Commit::Save, 255, QStringLiteral("255")}),
    [](const ::testing::TestParamInfo<ChannelCase> &info) { return std::string(info.param.name); });

// Runs without a parameter although the fixture accepts one, so GetParam must not be called here.
TEST_F(ChannelFieldTest, SliderLeavesAFocusedFieldAloneUntilItIsCommitted)
{
    QLineEdit *green = picker.field(1);
    green->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return green->hasFocus(); }, 2000));
    // 20 is 0x14, so the preview becomes #6414C8 at once while the focused field keeps 120.
    picker.slider(1)->setValue(20);
    EXPECT_EQ(picker.channel(1), 20);
    EXPECT_EQ(green->text(), QStringLiteral("120"));
    EXPECT_EQ(picker.previewHex()->text(), QStringLiteral("#6414C8"));
    picker.slider(2)->setValue(30);
    EXPECT_EQ(picker.field(2)->text(), QStringLiteral("30"));
    // Enter commits the text still in the field, so 120 replaces the 20 set by the slider.
    QTest::keyClick(green, Qt::Key_Return);
    EXPECT_EQ(picker.channel(1), 120);
    EXPECT_EQ(picker.slider(1)->value(), 120);
}

TEST_F(ChannelFieldTest, ResetAndTheSaveButtonFollowTheSavedColour)
{
    EXPECT_EQ(picker.saveButton()->text(), QStringLiteral("已与配置一致"));
    EXPECT_FALSE(picker.saveButton()->isEnabled());
    EXPECT_TRUE(picker.restartNote()->isVisible());
    EXPECT_EQ(picker.restartNote()->text(), QStringLiteral("已保存 #6478C8，当前界面仍为 #F8F8F8，重启后生效。"));
    // The startup colour has 0xF8, or 248, in each channel; that differs from the saved colour, so
    // saving becomes possible.
    QTest::mouseClick(picker.resetButton(), Qt::LeftButton);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(picker.field(i)->text(), QStringLiteral("248"));
    EXPECT_EQ(picker.saveButton()->text(), QStringLiteral("保存背景色"));
    EXPECT_TRUE(picker.saveButton()->isEnabled());
    // With the startup colour now also the saved one, the note has nothing to tell and a reset
    // leaves nothing to save.
    picker.reset(defaultStartup);
    EXPECT_FALSE(picker.restartNote()->isVisible());
    QTest::mouseClick(picker.resetButton(), Qt::LeftButton);
    EXPECT_FALSE(picker.saveButton()->isEnabled());
}

} // namespace
