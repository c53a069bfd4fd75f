/*
 * Tests the notebook side panel in the running home page: creating, filtering, selecting, renaming
 * and deleting. Input goes through the add button, the filter field, painted row buttons and the
 * shared form dialog. Outcomes are read from the list model, which holds what the filter lets
 * through, and from the controller, which holds all notebooks. Changes made in a dialog reach both
 * asynchronously, so the tests wait for them.
 */
#include "screens/ui/HomeUiFixture.h"

#include "screens/ui/FilterField.h"
#include "screens/ui/NotebookPanel.h"
#include "screens/ui/SideListRow.h"
#include "screens/ui/SideListView.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// shownTitles() sees the filtered rows, notebookIdOf() the controller's full list, so the two can
// differ while a filter is set.
class NotebookPanelTest : public HomeUiFixture
{
protected:
    NotebookPanel *panel() { return page()->inspect().notebookPanel(); }
    SideListView *list() { return panel()->listView(); }
    QStringList shownTitles()
    {
        QStringList titles;
        for (const SideListEntry &e : list()->listModel()->entries())
            titles.append(e.title);
        return titles;
    }
    // Gives nullopt when no notebook has the title, which lets one call test for both presence and
    // identity.
    std::optional<QString> notebookIdOf(const QString &title)
    {
        for (const Notebook &nb : controller().notebooks.get()) {
            if (nb.title == title)
                return nb.id;
        }
        return std::nullopt;
    }
    // The edit button is a rectangle within the row, not a widget, so the click goes to the
    // viewport at its centre.
    void openEditDialog(const QString &id)
    {
        const int row = list()->listModel()->rowOf(id);
        ASSERT_GE(row, 0);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->buttonRect(row, QStringLiteral("edit")).center());
        ASSERT_NE(openDialog(), nullptr);
    }
};

} // namespace

// Names are trimmed before they are compared, so "旅行 " clashes with the stored "旅行" and is refused
// with a toast.
TEST_F(NotebookPanelTest, CreateThroughTheDialogTrimsAndRefusesDuplicates)
{
    startHome();
    panel()->addButton()->click();
    FormDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("添加笔记本"));
    EXPECT_EQ(dialogButton("dialogDeleteButton"), nullptr);
    QLineEdit *field = dialogTextField(dialog);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasFocus());
    field->insert(QStringLiteral("  旅行 "));
    // Return in the text field has the same effect as the confirm button.
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(openDialog(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTitles().contains(QStringLiteral("旅行")); }, 5000));
    // Counted after the first notebook has arrived, so the refused duplicate must leave the number
    // unchanged.
    const int before = static_cast<int>(controller().notebooks.get().size());

    panel()->addButton()->click();
    dialogTextField(openDialog())->setText(QStringLiteral("旅行 "));
    pressDialogButton("dialogConfirmButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return toastShown(QStringLiteral("名称已存在"), QStringLiteral("笔记本「旅行」已存在")); }, 5000));
    EXPECT_EQ(controller().notebooks.get().size(), before);

    // Cancelling adds nothing.
    panel()->addButton()->click();
    dialogTextField(openDialog())->setText(QStringLiteral("不要"));
    pressDialogButton("dialogCancelButton");
    settle(100);
    EXPECT_FALSE(notebookIdOf(QStringLiteral("不要")).has_value());
}

// The "all notes" row is a widget of its own outside the list model, which is why it stays visible
// when the filter leaves no titles.
TEST_F(NotebookPanelTest, FilterWordsKeepAllNotesRow)
{
    addNotebook(QStringLiteral("工作笔记"));
    addNotebook(QStringLiteral("读书"));
    startHome();
    EXPECT_TRUE(shownTitles().contains(QStringLiteral("工作笔记")));
    // The words are matched separately: "工作" is in the title as written, while "BJ" fits "笔记" by
    // its pinyin initials, bi ji.
    panel()->filterField()->insert(QStringLiteral("工作 BJ"));
    EXPECT_EQ(shownTitles(), QStringList{QStringLiteral("工作笔记")});
    panel()->filterField()->setText(QStringLiteral("无此"));
    EXPECT_TRUE(shownTitles().isEmpty());
    EXPECT_TRUE(panel()->allNotesRow()->isVisible());
    panel()->filterField()->clear();
    EXPECT_EQ(shownTitles().size(), controller().notebooks.get().size());
}

// Without a selected notebook the "all notes" row is the highlighted one. A click moves the
// highlight and also changes the page title, so the three must stay in step.
TEST_F(NotebookPanelTest, SelectionHighlightsTheRow)
{
    const QString id = addNotebook(QStringLiteral("高亮"));
    startHome();
    EXPECT_TRUE(panel()->allNotesRow()->isSelected());
    const int row = list()->listModel()->rowOf(id);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(list()->listModel()->index(row)).center());
    EXPECT_EQ(controller().selectedNotebookId.get(), std::optional<QString>(id));
    EXPECT_TRUE(list()->listModel()->entry(row).selected);
    EXPECT_FALSE(panel()->allNotesRow()->isSelected());
    EXPECT_EQ(page()->inspect().titleLabel()->text(), QStringLiteral("高亮"));
}

// The default notebook can be edited, but its dialog offers no way to delete it.
TEST_F(NotebookPanelTest, DefaultNotebookDialogHasNoDelete)
{
    startHome();
    openEditDialog(kDefaultNotebookId);
    EXPECT_EQ(openDialog()->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("修改笔记本"));
    EXPECT_EQ(dialogTextField(openDialog())->text(), kDefaultNotebookTitle);
    EXPECT_EQ(dialogButton("dialogDeleteButton"), nullptr);
    pressDialogButton("dialogCancelButton");
}

TEST_F(NotebookPanelTest, DeleteRefusesANotebookWithNotesAndRemovesAnEmptyOne)
{
    const QString full = addNotebook(QStringLiteral("有笔记"));
    addNote(full, QStringLiteral("留着"));
    const QString empty = addNotebook(QStringLiteral("空本"));
    startHome();
    // Selects the notebook that is about to be deleted, so that its removal forces the selection
    // to move.
    controller().selectNotebook(empty);

    openEditDialog(full);
    // The delete button is offered even for a notebook with notes; the refusal comes after the
    // press, as a toast.
    ASSERT_NE(dialogButton("dialogDeleteButton"), nullptr);
    EXPECT_EQ(dialogButton("dialogDeleteButton")->text(), QStringLiteral("删除笔记本"));
    pressDialogButton("dialogDeleteButton");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return toastShown(QStringLiteral("无法删除"), QStringLiteral("该笔记本下还有笔记，请先移走或删除"));
    }, 5000));
    EXPECT_TRUE(notebookIdOf(QStringLiteral("有笔记")).has_value());

    openEditDialog(empty);
    pressDialogButton("dialogDeleteButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notebookIdOf(QStringLiteral("空本")).has_value(); }, 5000));
    settle();
    EXPECT_FALSE(shownTitles().contains(QStringLiteral("空本")));
    // The selection moved to another notebook, whose row is highlighted.
    const std::optional<QString> now = controller().selectedNotebookId.get();
    // A value is required here: falling back to "all notes", which has no id, would fail.
    ASSERT_TRUE(now.has_value());
    EXPECT_NE(*now, empty);
    const int row = list()->listModel()->rowOf(*now);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(list()->listModel()->entry(row).selected);
}

// Text that resembles an internal command must be stored as an ordinary title. Comparing the id as
// well shows that the notebook was renamed, not deleted and created again.
TEST_F(NotebookPanelTest, RenameUsesTheTypedTextEvenWhenItLooksLikeAMarker)
{
    const QString id = addNotebook(QStringLiteral("原名"));
    startHome();
    openEditDialog(id);
    dialogTextField(openDialog())->setText(QStringLiteral("__delete__"));
    pressDialogButton("dialogConfirmButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return notebookIdOf(QStringLiteral("__delete__")) == std::optional<QString>(id); }, 5000));

    openEditDialog(id);
    dialogTextField(openDialog())->setText(QStringLiteral("  新名  "));
    pressDialogButton("dialogConfirmButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return notebookIdOf(QStringLiteral("新名")) == std::optional<QString>(id); }, 5000));
}
