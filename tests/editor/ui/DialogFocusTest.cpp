// Where the keyboard focus goes when a dialog of the editor page closes: every dialog of the tools
// panel and the editor, closed by its confirming button, by 取消 or ✕, and by Escape. Afterwards
// a typed key lands in the note.

#include "EditorPageFixture.h"

#include "core/ui/BottomBar.h"
#include "core/ui/DraggableDialog.h"
#include "editor/ui/FindReplaceDialog.h"
#include "editor/ui/LineCopyDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace editorui;

namespace {

enum class Opener
{
    tile,          // a tile of the tools panel, by its label
    settings,      // the panel's "编辑器设置" button
    searchBar,     // the bottom bar's "搜索"
};

enum class Closer
{
    button,  // the named button of the dialog
    escape,
};

struct FocusCase
{
    const char *name;
    Opener opener;
    // Read only for Opener::tile; the other rows leave it empty.
    QString tile;
    Closer closer;
    QString button;  // the button's text, or "✕" for the close icon
};

// Lets GoogleTest print a failing case by its name.
std::ostream &operator<<(std::ostream &out, const FocusCase &c)
{
    return out << c.name;
}

// The position of a label is the index that ToolsPanel::tile() gets, so the order must follow the
// panel's. "图片" is in the list twice, at 16 and 21.
const QString kTileLabels[] = {
    QStringLiteral("标签"), QStringLiteral("时间"), QStringLiteral("详情"), QStringLiteral("复制"), QStringLiteral("剪切"),
    QStringLiteral("粘贴"), QStringLiteral("替换"), QStringLiteral("H1"),   QStringLiteral("H2"),   QStringLiteral("H3"),
    QStringLiteral("H4"),   QStringLiteral("H5"),   QStringLiteral("分隔"), QStringLiteral("粗体"), QStringLiteral("斜体"),
    QStringLiteral("链接"), QStringLiteral("图片"), QStringLiteral("代码"), QStringLiteral("引用"), QStringLiteral("列表"),
    QStringLiteral("有序"), QStringLiteral("图片"), QStringLiteral("附件"), QStringLiteral("表格")};

// Gives the first position of a label, so "图片" always means 16 and the tile at 21 can't be reached
// by its label. An unknown label gives -1.
int tileIndex(const QString &label)
{
    for (int i = 0; i < int(std::size(kTileLabels)); ++i)
        if (kTileLabels[i] == label)
            return i;
    return -1;
}

// Searches the whole window, because a dialog need not be a child of the page. A dialog that is
// done may still exist as an object, so it is skipped. The test uses this both to find the opened
// dialog and to check that none is left.
DraggableDialog *openDialog(QWidget &page)
{
    for (DraggableDialog *d : page.window()->findChildren<DraggableDialog *>())
        if (d->isVisible() && !d->isDone())
            return d;
    return nullptr;
}

// Compares the whole text and skips hidden buttons. The result is null if nothing fits.
QAbstractButton *buttonIn(QWidget &dialog, const QString &text)
{
    for (QAbstractButton *b : dialog.findChildren<QAbstractButton *>())
        if (b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

class DialogFocusTest : public ::testing::TestWithParam<FocusCase>
{
protected:
    // Returns void because the ASSERT macros need it. A failed one leaves only this function; the
    // test goes on and then stops at its own check for an open dialog.
    void open(const FocusCase &c, EditorPage &page)
    {
        switch (c.opener) {
        case Opener::tile: {
            ToolsPanel *panel = ToolsPageEnv::panel(page);
            ASSERT_NE(panel, nullptr);
            QToolButton *tile = panel->tile(tileIndex(c.tile));
            ASSERT_NE(tile, nullptr);
            QTest::mouseClick(tile, Qt::LeftButton);
            break;
        }
        case Opener::settings:
            QTest::mouseClick(ToolsPageEnv::panel(page)->settingsButton(), Qt::LeftButton);
            break;
        case Opener::searchBar:
            // The item's handler is called directly instead of clicking the bar. If no item has
            // the label, nothing opens and the caller's dialog check fails.
            for (const BottomBarItem &item : page.bottomBar()->items())
                if (item.label == QStringLiteral("搜索"))
                    item.onTap();
            break;
        }
        settle(30);
    }

    // A member, so it exists before the AppEditorPage built on it and outlives it.
    AppPageEnv env;
};

TEST_P(DialogFocusTest, TypedKeyAfterCloseLandsInTheNote)
{
    const FocusCase &c = GetParam();
    AppEditorPage app(env);
    ASSERT_TRUE(app.openStored(QStringLiteral("ab\ncd")));
    // Puts the caret at the end of "ab", in the middle of the note, and then gives the field the
    // focus, so there is a known place for the focus to return to.
    app.placeCaret(2);
    app.focusField();
    open(c, *app.page());
    DraggableDialog *dialog = openDialog(*app.page());
    ASSERT_NE(dialog, nullptr);
    // The dialog has the keys while it is open.
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
    if (c.closer == Closer::escape) {
        // Sent to the widget that has the focus, as a real key press would be, so it also checks
        // that an input field inside the dialog doesn't swallow Escape.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
        QAbstractButton *button = buttonIn(*dialog, c.button);
        ASSERT_NE(button, nullptr) << c.button.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    settle(30);
    // The dialog must be gone first; otherwise the focus check below would say nothing about
    // closing.
    ASSERT_EQ(openDialog(*app.page()), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), app.field());
    // Taken after the dialog has closed, because confirming may itself change the note, for
    // example by inserting a table. Counting the letter Z then makes the check independent of what
    // was inserted and of where the caret ended up.
    const QString before = app.controller()->text();
    typeSteps({typed(QStringLiteral("Z"))});
    EXPECT_EQ(app.controller()->text().count(u'Z'), before.count(u'Z') + 1) << app.controller()->text().toStdString();
}

const QString ok = QStringLiteral("确定");
const QString cancel = QStringLiteral("取消");
const QString cross = QStringLiteral("✕");

// Each name becomes the end of a test name, so it must be unique and made of letters, digits or
// underscores. The button texts must match what the dialogs show: a changed caption ends in a null
// button and a failed assertion that prints the text.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogFocusTest,
    ::testing::Values(
        FocusCase{"TableConfirm", Opener::tile, QStringLiteral("表格"), Closer::button, ok},
        FocusCase{"TableCancel", Opener::tile, QStringLiteral("表格"), Closer::button, cancel},
        FocusCase{"TableEscape", Opener::tile, QStringLiteral("表格"), Closer::escape, {}},
        FocusCase{"LineCopyQuickButton", Opener::tile, QStringLiteral("复制"), Closer::button, QStringLiteral("2行")},
        FocusCase{"LineCopyConfirm", Opener::tile, QStringLiteral("复制"), Closer::button, QStringLiteral("按行复制")},
        FocusCase{"LineCopyClose", Opener::tile, QStringLiteral("复制"), Closer::button, cross},
        FocusCase{"LineCopyEscape", Opener::tile, QStringLiteral("复制"), Closer::escape, {}},
        FocusCase{"LineCutConfirm", Opener::tile, QStringLiteral("剪切"), Closer::button, QStringLiteral("按行剪切")},
        FocusCase{"LineCutEscape", Opener::tile, QStringLiteral("剪切"), Closer::escape, {}},
        FocusCase{"FindReplaceClose", Opener::tile, QStringLiteral("替换"), Closer::button, cross},
        FocusCase{"FindReplaceEscape", Opener::tile, QStringLiteral("替换"), Closer::escape, {}},
        FocusCase{"NoteInfoConfirm", Opener::tile, QStringLiteral("详情"), Closer::button, ok},
        FocusCase{"NoteInfoEscape", Opener::tile, QStringLiteral("详情"), Closer::escape, {}},
        FocusCase{"SettingsConfirm", Opener::settings, {}, Closer::button, ok},
        FocusCase{"SettingsEscape", Opener::settings, {}, Closer::escape, {}},
        FocusCase{"InNoteSearchCancel", Opener::searchBar, {}, Closer::button, cancel},
        FocusCase{"InNoteSearchEscape", Opener::searchBar, {}, Closer::escape, {}}),
    [](const ::testing::TestParamInfo<FocusCase> &info) { return std::string(info.param.name); });

// A refused line count (Enter in the field, or a click on 按行复制) shows its toast; the count
// field keeps the keys, its text selected for typing again.
TEST(DialogFocus, LineCountFieldKeepsTheKeysAfterItsErrorToast)
{
    AppPageEnv env;
    AppEditorPage app(env);
    ASSERT_TRUE(app.openStored(QStringLiteral("a\nb")));
    QTest::mouseClick(ToolsPageEnv::panel(*app.page())->tile(tileIndex(QStringLiteral("复制"))), Qt::LeftButton);
    settle(30);
    auto *dialog = ToolsPageEnv::dialog<LineCopyDialog>(*app.page());
    ASSERT_NE(dialog, nullptr);
    // Both passes use the same dialog, which must stay open after the refused count of the first
    // one.
    for (bool click : {false, true}) {
        SCOPED_TRACE(click ? "click" : "enter");
        // Selecting everything makes the typed 0 replace the old content, which in the second pass
        // is the 2 left by the first.
        dialog->countField()->selectAll();
        typeSteps({typed(QStringLiteral("0"))});
        if (click)
            QTest::mouseClick(dialog->copyButton(), Qt::LeftButton);
        else
            typeSteps({key(Qt::Key_Return)});
        settle(30);
        ASSERT_EQ(ToolsPageEnv::lastToast(*app.page()), QStringLiteral("请输入大于 0 的整数|无效行数"));
        // In the click pass the mouse press goes to the button, so the field must keep the focus
        // or get it back.
        EXPECT_EQ(QApplication::focusWidget(), dialog->countField());
        // Nothing is selected here on purpose. The field reads "2" only if the refused 0 was left
        // selected; otherwise the new digit would stand next to it.
        typeSteps({typed(QStringLiteral("2"))});
        EXPECT_EQ(dialog->countField()->text(), QStringLiteral("2"));
    }
}

// "下一个" walks through matches all over the field; the find dialog never covers the one it has
// just selected.
TEST(FindReplacePlacement, NeverCoversTheSelectedMatch)
{
    AppPageEnv env;
    AppEditorPage app(env);
    QStringList lines;
    // Every third line from 0 to 57 holds a match, 20 in all, as many as the loop below has steps.
    for (int i = 0; i < 60; ++i)
        lines.append(i % 3 == 0 ? QStringLiteral("needle %1").arg(i) : QStringLiteral("line %1").arg(i));
    ASSERT_TRUE(app.openStored(lines.join(u'\n')));
    app.placeCaret(0);
    QTest::mouseClick(ToolsPageEnv::panel(*app.page())->tile(tileIndex(QStringLiteral("替换"))), Qt::LeftButton);
    settle(30);
    auto *dialog = ToolsPageEnv::dialog<FindReplaceDialog>(*app.page());
    ASSERT_NE(dialog, nullptr);
    // Typed without clicking a field first, so this relies on the dialog giving its search field
    // the focus when it opens.
    typeSteps({typed(QStringLiteral("needle"))});
    EditorTextField *field = app.field();
    // The dialog's parent is the widget whose position and size are compared with the match.
    QWidget *frame = dialog->parentWidget();
    for (int step = 0; step < 20; ++step) {
        SCOPED_TRACE(step);
        QTest::mouseClick(dialog->nextButton(), Qt::LeftButton);
        settle(30);
        const TextSelection s = app.controller()->selection();
        // Makes sure the step really selected a match; 6 is the length of "needle".
        ASSERT_EQ(app.controller()->text().mid(s.start(), 6), QStringLiteral("needle"));
        const std::optional<QRectF> at = field->caretRectAt(s.start());
        ASSERT_TRUE(at);
        // The caret rectangle is relative to the viewport and the frame has its own coordinates,
        // so both are mapped to the window before they are compared. The width of 40 is a fixed
        // stretch from the match's first character, not its measured width; the height is that of
        // the caret.
        const QRect match(field->viewport()->mapTo(field->window(), at->topLeft().toPoint()),
                          QSize(40, int(at->height())));
        const QRect box(frame->mapTo(field->window(), QPoint(0, 0)), frame->size());
        EXPECT_FALSE(box.intersects(match)) << "match at y " << match.y() << ", dialog " << box.top() << ".." << box.bottom();
    }
}

} // namespace

