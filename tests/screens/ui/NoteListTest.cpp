/*
 * Exercises the note list inside the running home page: empty states, paged loading, deleting,
 * renaming, opening, swiping and painting. Tests fill the database first and call startHome()
 * afterwards, then act through the controller, the list's dialogs or mouse events on the viewport.
 * Results are read back from the row model, the route stack or the database, with waits where the
 * work is asynchronous.
 */
#include "screens/ui/HomeUiFixture.h"
#include "support/TestNames.h"

#include "core/ui/AppStyle.h"
#include "screens/ui/NoteList.h"
#include "screens/ui/NoteListModel.h"
#include "screens/ui/NoteListView.h"
#include "screens/ui/NoteRowLayout.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// Shortcuts from the page down to list, view and row. They look things up anew on each call, which
// matters because a note's row changes as the list is reloaded; rowOf() is negative for a note
// that is not listed.
class NoteListTest : public HomeUiFixture
{
protected:
    NoteList *list() { return page()->inspect().noteList(); }
    NoteListView *view() { return list()->listView(); }
    int rowOf(const QString &id) { return view()->noteModel()->rowOf(id); }
    QPoint rowCentre(int row) { return view()->visualRect(view()->noteModel()->index(row)).center(); }
};

} // namespace

// The same empty notebook must give two different messages, depending on whether a tag filter is
// active.
TEST_F(NoteListTest, EmptyStateSaysWhetherTheFilterIsTheReason)
{
    const QString nb = addNotebook(QStringLiteral("空"));
    const QString other = addNotebook(QStringLiteral("别处"));
    // The tag has to exist for tagId() to find it, yet no note in the selected notebook may carry
    // it, so it is put on a note elsewhere.
    addNote(other, QStringLiteral("在别处"), {QStringLiteral("标记")});
    startHome();
    controller().selectNotebook(nb);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller().notes.get().isEmpty(); }, 5000));
    settle();
    EXPECT_TRUE(list()->isShowingEmptyState());
    EXPECT_EQ(list()->emptyHeadline(), QStringLiteral("暂无笔记"));
    EXPECT_EQ(list()->emptyHint(), QStringLiteral("点击底部 + 创建新笔记"));

    controller().toggleTagFilter(tagId(QStringLiteral("标记")));
    settle(100);
    EXPECT_TRUE(list()->isShowingEmptyState());
    EXPECT_EQ(list()->emptyHeadline(), QStringLiteral("没有符合标签的笔记"));
    EXPECT_EQ(list()->emptyHint(), QStringLiteral("请在标签管理中调整筛选"));

    controller().clearTagFilter();
    settle(100);
    EXPECT_EQ(list()->emptyHeadline(), QStringLiteral("暂无笔记"));

    controller().selectNotebook(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().notes.get().isEmpty(); }, 5000));
    EXPECT_FALSE(list()->isShowingEmptyState());
    EXPECT_EQ(view()->noteModel()->rowCount(), 1);
}

// A list longer than its first page is read in pieces: the rows come in the list's order, the
// later pieces appended; a tag filter replaces the rows once, when its notes are there.
TEST_F(NoteListTest, LongListArrivesInPiecesAndAFilterResetsItOnce)
{
    // The count is two first pages plus 50, so one page cannot hold it. The rising timestamps give
    // each note a distinct place in the order, and every seventh note, starting with number 0,
    // gets the tag.
    const QString nb = addNotebook(QStringLiteral("多"));
    const int count = int(HomeController::firstNotesPage) * 2 + 50;
    for (int i = 0; i < count; ++i)
        addNote(nb, QStringLiteral("第%1篇").arg(i), i % 7 == 0 ? QStringList{QStringLiteral("七")} : QStringList{}, 1000 + i);
    startHome();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->noteModel()->rowCount() == count; }, 10000));
    QStringList shown;
    for (const Note &n : view()->noteModel()->notes())
        shown << n.id;
    QStringList expected;
    for (const Note &n : controller().notes.get())
        expected << n.id;
    // Comparing ids in order, not just the count, catches pieces that were appended twice or in
    // the wrong place.
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(view()->noteModel()->note(0).title, QStringLiteral("第%1篇").arg(count - 1)); // newest first

    int resets = 0;
    // Connected only after all rows have arrived, so resets during the first load are not counted.
    QObject::connect(view()->noteModel(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    controller().toggleTagFilter(tagId(QStringLiteral("七")));
    // Rounds count / 7 up because number 0 is tagged: with 50 notes, 0, 7, ... 49 make 8, and (50
    // + 6) / 7 = 8.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->noteModel()->rowCount() == (count + 6) / 7; }, 10000));
    // Leaves time for a late second reset to show up in the count.
    settle(100);
    EXPECT_EQ(resets, 1);
    for (const Note &n : view()->noteModel()->notes())
        EXPECT_TRUE(n.tagNames.contains(QStringLiteral("七")));
}

// A note title and the exact question the delete dialog must ask for it, both as UTF-8 text.
struct DeleteCase
{
    const char *title;
    const char *question;
};

class NoteDeleteQuestion : public NoteListTest, public ::testing::WithParamInterface<DeleteCase>
{
};

// Dismisses the dialog in two ways, by the cancel button and by tapping the barrier outside it,
// and checks in the database that the note survives each. Only then does it confirm.
TEST_P(NoteDeleteQuestion, AsksWithTheTitleAndDeletesOnlyOnConfirm)
{
    const DeleteCase c = GetParam();
    const QString nb = addNotebook(QStringLiteral("删"));
    const QString id = addNote(nb, QString::fromUtf8(c.title));
    startHome();
    ASSERT_GE(rowOf(id), 0);

    for (const char *dismiss : {"dialogCancelButton", "barrier"}) {
        list()->confirmAndDeleteNote(id);
        FormDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("删除笔记"));
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("dialogText"))->text(), QString::fromUtf8(c.question));
        EXPECT_EQ(dialogButton("dialogConfirmButton")->text(), QStringLiteral("删除"));
        // The barrier is not a button, so its entry in the list is a marker that selects
        // tapBarrier().
        if (QByteArray(dismiss) == "barrier")
            tapBarrier();
        else
            pressDialogButton(dismiss);
        settle(100);
        EXPECT_TRUE(awaitFuture(db().getNote(id)).has_value()) << dismiss;
    }

    list()->confirmAndDeleteNote(id);
    pressDialogButton("dialogConfirmButton");
    // Once the row has left the list, the database is checked as well, so hiding the note would
    // not be enough.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(id) < 0; }, 5000));
    EXPECT_FALSE(awaitFuture(db().getNote(id)).has_value());
}

// An empty title is quoted as it is, with nothing between the brackets; the "无标题" used for list
// rows does not appear in the question.
INSTANTIATE_TEST_SUITE_P(Titles, NoteDeleteQuestion,
                         ::testing::Values(DeleteCase{"周报", "确定删除「周报」吗？此操作不可恢复。"},
                                           DeleteCase{"", "确定删除「」吗？此操作不可恢复。"}),
                         [](const ::testing::TestParamInfo<DeleteCase> &info) {
                             // The titles cannot serve as test names, which may hold only ASCII
                             // letters, digits and underscores. An empty title starts with the
                             // terminating zero, which selects "Untitled".
                             return std::string(*info.param.title ? "Titled" : "Untitled");
                         });

// Input is trimmed before it is judged: three spaces become empty and leave the old title, while "
// 新名 " is stored as "新名".
TEST_F(NoteListTest, RenameTrimsAndIgnoresBlanks)
{
    const QString nb = addNotebook(QStringLiteral("改"));
    const QString id = addNote(nb, QStringLiteral("旧名"));
    startHome();

    list()->promptRenameNote(id);
    ASSERT_NE(openDialog(), nullptr);
    QLineEdit *field = dialogTextField(openDialog());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("旧名"));
    EXPECT_TRUE(field->hasFocus());
    field->setText(QStringLiteral("   "));
    pressDialogButton("dialogConfirmButton");
    // No change is expected, so there is nothing to wait for; the pause gives a wrong write the
    // time to happen.
    settle(100);
    EXPECT_EQ(awaitFuture(db().getNote(id))->title, QStringLiteral("旧名"));

    list()->promptRenameNote(id);
    dialogTextField(openDialog())->setText(QStringLiteral("  新名 "));
    pressDialogButton("dialogConfirmButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return awaitFuture(db().getNote(id))->title == QStringLiteral("新名"); }, 5000));
    // The list follows the database with a delay. The row is looked up on every attempt and
    // checked for being listed before note() is called with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(id) >= 0 && view()->noteModel()->note(rowOf(id)).title == QStringLiteral("新名"); }, 5000));
}

// Two notes are present so that the id passed to the editor proves which row was hit.
TEST_F(NoteListTest, TapOpensTheEditorWithTheNoteId)
{
    const QString nb = addNotebook(QStringLiteral("开"));
    addNote(nb, QStringLiteral("第一"), {}, 1000);
    const QString id = addNote(nb, QStringLiteral("第二"), {}, 2000);
    startHome();
    const int row = rowOf(id);
    ASSERT_GE(row, 0);
    // Item views take mouse input on their viewport, and visualRect() uses the same coordinates.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, rowCentre(row));
    ASSERT_EQ(root->currentRoute(), Routes::diaryEdit);
    EXPECT_EQ(root->currentArguments(), (QVariantMap{{QStringLiteral("id"), id}}));
    EXPECT_EQ(root->routeStack(), (QStringList{Routes::home, Routes::diaryEdit}));
}

// Walks through the life of the swipe pane: a drag opens it, it stays with its note when rows
// shift, and its delete action asks first. None of these gestures may open the editor.
TEST_F(NoteListTest, SwipeRevealsActionsKeptWithTheNote)
{
    const QString nb = addNotebook(QStringLiteral("滑"));
    const QString first = addNote(nb, QStringLiteral("一"), {}, 2000);
    addNote(nb, QStringLiteral("二"), {}, 1000);
    startHome();
    const int row = rowOf(first);
    ASSERT_EQ(row, 0);
    const QPoint start = rowCentre(row);
    QWidget *vp = view()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, start);
    // Moves left in steps of 30, from 10 to 280 pixels, and releases at 300. The events are built
    // by hand to carry the held left button; the button that caused the event is none, as Qt has
    // it for moves.
    for (int dx = 10; dx <= 300; dx += 30) {
        QMouseEvent move(QEvent::MouseMove, QPointF(start.x() - dx, start.y()), vp->mapToGlobal(QPointF(start.x() - dx, start.y())),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &move);
    }
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(start.x() - 300, start.y()));
    // The pane reaches its full width some time after the release, so the offset is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->paneOffset() == view()->paneWidth(); }, 2000));
    EXPECT_EQ(view()->openNoteId(), first);
    EXPECT_EQ(root->currentRoute(), Routes::home);
    EXPECT_NEAR(view()->paneWidth(), vp->width() * NoteListView::paneShare, 1.0);

    // A list change keeps the pane with its note, now on another row.
    const QString newer = addNote(nb, QStringLiteral("三"), {}, 3000);
    awaitFuture(controller().loadNotes());
    ASSERT_EQ(rowOf(first), 1);
    EXPECT_EQ(view()->openNoteId(), first);
    EXPECT_FALSE(view()->deleteActionRect(rowOf(first)).isNull());
    // A null rectangle marks a row whose pane is not open.
    EXPECT_TRUE(view()->deleteActionRect(rowOf(newer)).isNull());

    QTest::mouseClick(vp, Qt::LeftButton, {}, view()->deleteActionRect(rowOf(first)).center());
    ASSERT_NE(openDialog(), nullptr);
    EXPECT_EQ(openDialog()->findChild<QLabel *>(QStringLiteral("dialogText"))->text(),
              QStringLiteral("确定删除「一」吗？此操作不可恢复。"));
    pressDialogButton("dialogCancelButton");
    EXPECT_EQ(root->currentRoute(), Routes::home);
}

TEST_F(NoteListTest, RowsShowTagChipsInTheNoteOrder)
{
    const QString nb = addNotebook(QStringLiteral("芯片"));
    const QString id = addNote(nb, QStringLiteral("带标签"), {QStringLiteral("工作"), QStringLiteral("阅读")});
    const QString plain = addNote(nb, QString(), {}, 500);
    startHome();
    const int row = rowOf(id);
    ASSERT_GE(row, 0);
    const Note &note = view()->noteModel()->note(row);
    ASSERT_EQ(note.tagNames.size(), 2);

    const AppTheme &theme = currentAppTheme();
    const QFont titleFont = appFont(theme.style(TextRole::TitleMedium));
    const QFont chipFont = appFont(theme.style(TextRole::LabelSmall));
    // Must equal the width the view lays its rows out with, otherwise the expected chip positions
    // would not match the painted ones.
    const double width = view()->viewport()->width() - 2 * NoteListView::horizontalPadding;
    const NoteRowLayout layout = NoteRowLayout::compute(note.title, note.tagNames, width, titleFont, chipFont);
    EXPECT_EQ(layout.titleLines(), QStringList{QStringLiteral("带标签")});
    EXPECT_EQ(layout.chipTexts(), note.tagNames);

    // The chips are painted in the tint where the layout puts them.
    const QImage image = view()->viewport()->grab().toImage();
    const QRect r = view()->visualRect(view()->noteModel()->index(row));
    // The content is centred vertically in the row, so half of the spare height lies above it.
    const double top = r.top() + (r.height() - layout.height) / 2.0;
    for (const NoteRowLayout::Piece &piece : layout.pieces) {
        if (piece.kind != NoteRowLayout::Piece::Kind::Chip)
            continue;
        // Samples three pixels in from the chip's top left corner, where the plain tint is
        // expected.
        const QPoint inside(static_cast<int>(r.left() + NoteListView::horizontalPadding + piece.rect.left() + 3),
                            static_cast<int>(top + piece.rect.top() + 3));
        // The grabbed image is in device pixels: at a ratio of 2, the point (10, 6) is read at
        // (20, 12).
        const QColor seen = image.pixelColor(inside * image.devicePixelRatio());
        EXPECT_EQ(seen.rgb(), theme.primaryTint.rgb()) << piece.text.toStdString();
    }

    // An untitled note is listed as "无标题".
    const NoteRowLayout untitled = NoteRowLayout::compute(view()->noteModel()->note(rowOf(plain)).title, {}, width,
                                                          titleFont, chipFont);
    EXPECT_EQ(untitled.titleLines(), QStringList{QStringLiteral("无标题")});
}
