/*
 * Drives the tag panel of a started home page through its widgets and checks rows, buttons,
 * filtering, empty texts and the add, rename and delete dialogs; a last test opens the tag picker
 * with a list of its own. Tests first store their notebooks and notes, then call startHome, and
 * showTags brings the panel up before its rows are used. Taps change the filter held by the shared
 * controller, and the note list follows later. The panel is therefore checked at once, while the
 * note model and the database are polled for up to five seconds.
 */
#include "screens/ui/HomeUiFixture.h"

#include "screens/ui/FilterField.h"
#include "screens/ui/NoteList.h"
#include "screens/ui/NoteListModel.h"
#include "screens/ui/NoteListView.h"
#include "screens/ui/SideListView.h"
#include "screens/ui/TagPanel.h"
#include "screens/ui/TagPickerDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

class TagPanelTest : public HomeUiFixture
{
protected:
    TagPanel *panel() { return page()->inspect().tagPanel(); }
    SideListView *list() { return panel()->listView(); }
    // A value below 0 is read as no such row. Look the row up again by id after a change to the
    // tags instead of keeping the number.
    int rowOf(const QString &id) { return list()->listModel()->rowOf(id); }
    // Keeps the buttons in model order, and callers compare whole lists, so an additional or moved
    // button fails too. The id must have a row, since rowOf's result goes to entry() unchecked.
    QStringList buttonKeys(const QString &id)
    {
        QStringList keys;
        for (const SideListButton &b : list()->listModel()->entry(rowOf(id)).buttons)
            keys.append(b.key);
        return keys;
    }
    void showTags()
    {
        page()->tagFilterButton()->click();
        settle();
        // A failed ASSERT returns from this helper alone; the calling test carries on.
        ASSERT_TRUE(panel()->isVisible());
    }
};

} // namespace

TEST_F(TagPanelTest, RowsShowCountsAndTheConflictTagCannotBeDeleted)
{
    const QString nb = addNotebook(QStringLiteral("标"));
    addNote(nb, QStringLiteral("一"), {QStringLiteral("工作")});
    addNote(nb, QStringLiteral("二"), {QStringLiteral("工作"), QStringLiteral("阅读")});
    startHome();
    showTags();
    const QString work = tagId(QStringLiteral("工作"));
    ASSERT_GE(rowOf(work), 0);
    // Both notes carry 工作 and one of them carries 阅读 as well, so the number in the title is 2.
    EXPECT_EQ(list()->listModel()->entry(rowOf(work)).title, QStringLiteral("工作 (2)"));
    EXPECT_EQ(buttonKeys(work), (QStringList{QStringLiteral("edit"), QStringLiteral("delete")}));
    ASSERT_GE(rowOf(kConflictTagId), 0);
    EXPECT_EQ(buttonKeys(kConflictTagId), QStringList{QStringLiteral("edit")});
}

TEST_F(TagPanelTest, TappingRowsFiltersAndClearButtonCountsAndClears)
{
    const QString nb = addNotebook(QStringLiteral("筛"));
    addNote(nb, QStringLiteral("两个"), {QStringLiteral("甲"), QStringLiteral("乙")}, 3000);
    addNote(nb, QStringLiteral("只甲"), {QStringLiteral("甲")}, 2000);
    addNote(nb, QStringLiteral("没有"), {}, 1000);
    startHome();
    showTags();
    NoteListModel *notes = page()->inspect().noteList()->listView()->noteModel();
    EXPECT_FALSE(panel()->clearFilterButton()->isVisible());

    // Sends a real click to the viewport, because visualRect gives viewport coordinates. The row
    // is looked up at each tap. A missing tag ends just the lambda, not the test.
    const auto tapTag = [&](const QString &name) {
        const int row = rowOf(tagId(name));
        ASSERT_GE(row, 0);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(list()->listModel()->index(row)).center());
    };
    tapTag(QStringLiteral("甲"));
    tapTag(QStringLiteral("乙"));
    EXPECT_TRUE(panel()->clearFilterButton()->isVisible());
    EXPECT_EQ(panel()->clearFilterButton()->text(), QStringLiteral("清除筛选(2)"));
    EXPECT_TRUE(list()->listModel()->entry(rowOf(tagId(QStringLiteral("乙")))).selected);
    // Selected tags combine with AND: 两个 is the one note with both 甲 and 乙. With OR, 只甲 would stay
    // as well and the count would be 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes->rowCount() == 1; }, 5000));
    EXPECT_EQ(notes->note(0).title, QStringLiteral("两个"));

    // A second tap takes the tag out again.
    tapTag(QStringLiteral("乙"));
    EXPECT_FALSE(list()->listModel()->entry(rowOf(tagId(QStringLiteral("乙")))).selected);
    EXPECT_EQ(panel()->clearFilterButton()->text(), QStringLiteral("清除筛选(1)"));
    // With 甲 alone left in the filter, 两个 and 只甲 match.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes->rowCount() == 2; }, 5000));

    panel()->clearFilterButton()->click();
    // The button must empty the controller's own set, not just the row marks; the untagged note
    // then comes back and the count is 3.
    EXPECT_TRUE(controller().selectedTagIds.get().isEmpty());
    EXPECT_FALSE(panel()->clearFilterButton()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes->rowCount() == 3; }, 5000));
}

TEST_F(TagPanelTest, EmptyTextsTellNoMatchFromNoTags)
{
    startHome();
    showTags();
    // This test adds no tags, yet the panel has a row for the conflict tag, so no empty text is
    // due.
    EXPECT_TRUE(panel()->emptyText().isEmpty());
    panel()->filterField()->setText(QStringLiteral("不存在的"));
    EXPECT_EQ(panel()->emptyText(), QStringLiteral("无匹配标签"));
    panel()->filterField()->clear();
    EXPECT_TRUE(panel()->emptyText().isEmpty());

    // With no tags at all (the conflict tag removed behind the controller's back).
    controller().tags.set({});
    // The filter field was cleared before, so the empty list itself picks the hint to add a tag;
    // text left in the field could call for the no-match wording instead.
    EXPECT_EQ(panel()->emptyText(), QStringLiteral("暂无标签，点击右上角添加"));
}

TEST_F(TagPanelTest, AddRenameAndDeleteThroughDialogs)
{
    const QString nb = addNotebook(QStringLiteral("改标"));
    const QString note = addNote(nb, QStringLiteral("笔记"), {QStringLiteral("旧标签")});
    startHome();
    showTags();

    panel()->addButton()->click();
    ASSERT_NE(openDialog(), nullptr);
    EXPECT_EQ(openDialog()->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("添加标签"));
    // The blanks around the name must not reach the stored tag: the wait below looks it up without
    // them.
    dialogTextField(openDialog())->setText(QStringLiteral(" 新标签 "));
    pressDialogButton("dialogConfirmButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tagId(QStringLiteral("新标签")).isEmpty(); }, 5000));

    // Adding the same name again has to end in a toast. Looking up the tag would prove nothing
    // here, since it exists from the first round.
    panel()->addButton()->click();
    dialogTextField(openDialog())->setText(QStringLiteral("新标签"));
    pressDialogButton("dialogConfirmButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return toastShown(QStringLiteral("名称已存在"), QStringLiteral("标签「新标签」已存在")); }, 5000));

    const QString old = tagId(QStringLiteral("旧标签"));
    panel()->promptRenameTag(old);
    EXPECT_EQ(openDialog()->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("修改标签"));
    EXPECT_EQ(dialogTextField(openDialog())->text(), QStringLiteral("旧标签"));
    dialogTextField(openDialog())->setText(QStringLiteral("改后"));
    pressDialogButton("dialogConfirmButton");
    // Comparing with the id taken before the rename shows that the tag was changed in place, not
    // replaced by a new one, so the note's link to it still holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tagId(QStringLiteral("改后")) == old; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return awaitFuture(db().getNoteTagNames(note)) == QStringList{QStringLiteral("改后")}; }, 5000));

    // Puts the tag into the filter so that the end of the test can show that deleting a tag also
    // takes it out of the selection.
    controller().toggleTagFilter(old);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->buttonRect(rowOf(old), QStringLiteral("delete")).center());
    ASSERT_NE(openDialog(), nullptr);
    EXPECT_EQ(openDialog()->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("删除标签"));
    EXPECT_EQ(openDialog()->findChild<QLabel *>(QStringLiteral("dialogText"))->text(), QStringLiteral("确定删除标签「改后」吗？"));
    pressDialogButton("dialogCancelButton");
    // Gives a delete started by mistake time to take effect before the tag is looked up again.
    settle(100);
    EXPECT_EQ(tagId(QStringLiteral("改后")), old);

    panel()->confirmAndDeleteTag(old);
    pressDialogButton("dialogConfirmButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tagId(QStringLiteral("改后")).isEmpty(); }, 5000));
    // An id left behind here would keep filtering by a tag that is gone, with the clear button
    // still showing.
    EXPECT_FALSE(controller().selectedTagIds.get().contains(old));
    EXPECT_FALSE(panel()->clearFilterButton()->isVisible());
}

namespace {

// The entry with a null id sits in the middle, so skipping it moves 阅读 from position 2 to chip 1.
QList<Tag> pickerTags()
{
    return {Tag{QStringLiteral("00000000000000a1"), QStringLiteral("工作"), QStringLiteral("gz"), 3},
            Tag{QString(), QStringLiteral("无编号"), QString(), 0},
            Tag{QStringLiteral("00000000000000a2"), QStringLiteral("阅读"), QStringLiteral("yd"), 1}};
}

} // namespace

TEST_F(TagPanelTest, PickerGivesNoneOnCancelAndTheWorkingSelectionOnConfirm)
{
    startHome();
    struct Outcome
    {
        // Tells a callback that has not run from one that ran with no value; result alone is empty
        // in both cases.
        bool called = false;
        TagPickerDialog::Result result;
    };
    // The callback writes to out by reference, so the Outcome has to outlive the dialog's use of
    // it.
    const auto open = [&](const QList<Tag> &tags, const QSet<QString> &initial, Outcome &out) {
        return TagPickerDialog::showPicker(page(), tags, initial, [&out](const TagPickerDialog::Result &r) {
            out.called = true;
            out.result = r;
        });
    };

    Outcome cancelled;
    TagPickerDialog *dialog = open(pickerTags(), {QStringLiteral("00000000000000a1")}, cancelled);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->chips().size(), 2);  // the tag without an id takes no chip
    EXPECT_EQ(dialog->chips()[0]->text(), QStringLiteral("工作 (3)"));
    EXPECT_TRUE(dialog->chips()[0]->isChecked());
    dialog->chips()[1]->click();
    pressDialogButton("dialogCancelButton");
    ASSERT_TRUE(cancelled.called);
    // Chip 1 was clicked before the cancel, and that change must be dropped.
    EXPECT_FALSE(cancelled.result.has_value());

    Outcome confirmed;
    dialog = open(pickerTags(), {QStringLiteral("00000000000000a1")}, confirmed);
    dialog->chips()[0]->click();  // deselect
    dialog->chips()[1]->click();  // select
    pressDialogButton("dialogConfirmButton");
    ASSERT_TRUE(confirmed.called);
    // The selection starts as {a1}, loses a1 by the first click and gains a2 by the second, which
    // leaves {a2}.
    EXPECT_EQ(confirmed.result, std::optional<QSet<QString>>(QSet<QString>{QStringLiteral("00000000000000a2")}));

    Outcome none;
    dialog = open(pickerTags(), {QStringLiteral("00000000000000a1")}, none);
    dialog->chips()[0]->click();
    pressDialogButton("dialogConfirmButton");
    // Confirming with nothing chosen gives an empty set, which callers must keep apart from the
    // missing value of a cancel.
    EXPECT_EQ(none.result, std::optional<QSet<QString>>(QSet<QString>{}));

    Outcome empty;
    dialog = open({}, {QStringLiteral("00000000000000a1")}, empty);
    ASSERT_NE(dialog->findChild<QLabel *>(QStringLiteral("tagPickerEmptyText")), nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("tagPickerEmptyText"))->text(),
              QStringLiteral("暂无标签，请先在标签管理中添加"));
    pressDialogButton("dialogConfirmButton");
    // With no tags there is no chip to deselect, so the initial id comes back unchanged instead of
    // being lost.
    EXPECT_EQ(empty.result, std::optional<QSet<QString>>(QSet<QString>{QStringLiteral("00000000000000a1")}));
}
