/*
 * Runs the editor page with its screen-level parts attached and follows four user actions to their
 * effect outside the page: export to a file, reading that file back, picking tags, and opening an
 * image from the preview. Each test stores a note, opens it, taps a tile or the preview, then
 * polls until the asynchronous result shows. Results are checked in the controller and, for edits,
 * again in the database once pending writes are done.
 */
#include "editor/ui/ToolsPageFixture.h"

#include "editor/ui/EditorConfirmDialog.h"
#include "editor/ui/PreviewBlockLayout.h"
#include "editor/ui/PreviewPane.h"
#include "screens/ui/EditorScreenParts.h"
#include "screens/ui/ImageViewer.h"
#include "screens/ui/TagPickerDialog.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace editorui;

namespace {

// Positions that ToolsPageEnv::tap takes to choose a tile; they must follow the tile order of the
// tools page.
constexpr int kTagsTile = 0;
constexpr int kExportTile = 24;
constexpr int kImportTile = 25;

// The editor page with every part main gives it.
class EditorScreenPartsTest : public ::testing::Test
{
protected:
    // The parts are extended before the page is built, because openPage takes them over by move.
    // The note is stored first, since the route opens it by id.
    std::unique_ptr<EditorPage> open(const QString &content)
    {
        EditorPageParts parts = env.parts();
        addEditorScreenParts(parts, env.registry);
        EditRouteArgs args;
        args.id = env.storeNote(content);
        return env.openPage(args, QSize(1280, 800), std::move(parts));
    }

    // Finds the first visible button with exactly this text, or null. Hidden ones are skipped, so
    // a leftover button with the same label is not clicked.
    static QPushButton *button(QWidget *in, const QString &text)
    {
        for (QPushButton *b : in->findChildren<QPushButton *>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    }

    ToolsPageEnv env;
};

TEST_F(EditorScreenPartsTest, ExportThenReadBackTheOpenNote)
{
    auto page = open(QStringLiteral("第一行\n正文"));
    ToolsPageEnv::tap(*page, kExportTile);
    // Assigned inside the wait condition, so it holds the dialog as soon as the export has
    // finished and the wait succeeds.
    EditorConfirmDialog *done = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (done = ToolsPageEnv::dialog<EditorConfirmDialog>(*page)) != nullptr; }, 10000));
    const QString message = done->findChild<QLabel *>(QStringLiteral("editorConfirmMessage"))->text();
    ASSERT_TRUE(message.startsWith(QStringLiteral("已导出到：\n"))) << message.toStdString();
    // The message has the path on its second line, which is section 1 when split at line breaks.
    const QString file = message.section(u'\n', 1, 1);
    EXPECT_TRUE(file.startsWith(QDir(*env.storage->currentBaseValue()).filePath(QStringLiteral("export/默认笔记/"))))
        << file.toStdString();
    QFile exported(file);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(exported.readAll()), QStringLiteral("第一行\n正文"));
    exported.close();
    button(done, QStringLiteral("确定"))->click();
    settle();

    // Edited outside, then read back: one undo step, stored.
    ASSERT_TRUE(exported.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Only the second line changes, so the text read back can be told from both the stored note
    // and the first export.
    exported.write(QStringLiteral("第一行\n改过的正文").toUtf8());
    exported.close();
    ToolsPageEnv::tap(*page, kImportTile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller()->text() == QStringLiteral("第一行\n改过的正文"); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ToolsPageEnv::lastToast(*page).startsWith(QStringLiteral("导入完成|")); }, 10000))
        << ToolsPageEnv::lastToast(*page).toStdString();
    // The controller's text changes before the store is sure to have it; reading the note earlier
    // could return the old content.
    awaitFuture(page->controller()->whenWritesDone());
    EXPECT_EQ(awaitFuture(env.database->getNote(page->controller()->note()->id)).value().content,
              QStringLiteral("第一行\n改过的正文"));
    // A single undo must bring back the whole old text, which shows that reading back was recorded
    // as one step.
    page->controller()->undo();
    EXPECT_EQ(page->controller()->text(), QStringLiteral("第一行\n正文"));
}

TEST_F(EditorScreenPartsTest, ReadBackWithoutAnExportSaysWhereItLooked)
{
    auto page = open(QStringLiteral("正文"));
    ToolsPageEnv::tap(*page, kImportTile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ToolsPageEnv::lastToast(*page).isEmpty(); }, 10000));
    // The toast must name the folder that was searched, and the note must stay as it was.
    EXPECT_TRUE(ToolsPageEnv::lastToast(*page).startsWith(QStringLiteral("未找到导出文件|未找到导出文件：export/默认笔记/")))
        << ToolsPageEnv::lastToast(*page).toStdString();
    EXPECT_EQ(page->controller()->text(), QStringLiteral("正文"));
}

TEST_F(EditorScreenPartsTest, TagsTileEditsTheNoteTagsThroughThePicker)
{
    // Created before the page opens, so the picker has an existing tag to offer as a chip.
    awaitFuture(env.database->getOrCreateTag(QStringLiteral("工作")));
    auto page = open(QStringLiteral("正文"));
    ToolsPageEnv::tap(*page, kTagsTile);
    TagPickerDialog *picker = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = ToolsPageEnv::dialog<TagPickerDialog>(*page)) != nullptr; }, 5000));
    QPushButton *chip = nullptr;
    for (QPushButton *c : picker->chips())
        if (c->text().contains(QStringLiteral("工作")))
            chip = c;
    ASSERT_NE(chip, nullptr);
    chip->click();
    button(picker, QStringLiteral("确定"))->click();
    // The choice is followed through three places: the controller, the tags shown in the panel,
    // and the stored note.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller()->tags.get() == QStringList{QStringLiteral("工作")}; }, 5000));
    EXPECT_EQ(ToolsPageEnv::panel(*page)->shownTags(), QStringList{QStringLiteral("工作")});
    awaitFuture(page->controller()->whenWritesDone());
    EXPECT_EQ(awaitFuture(env.database->getNote(page->controller()->note()->id)).value().tagNames,
              QStringList{QStringLiteral("工作")});
}

TEST_F(EditorScreenPartsTest, AnImageTappedInThePreviewOpensTheViewer)
{
    const QString link = QStringLiteral("attachment/1_5/0123456789abcdef.png");
    const std::optional<QString> file = env.storage->attachmentFileForLink(link);
    ASSERT_TRUE(file);
    // QImage::save does not create missing folders, so the attachment folder has to exist first.
    QDir().mkpath(QFileInfo(*file).path());
    QImage image(200, 120, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(*file));
    auto page = open(QStringLiteral("![图](") + link + QStringLiteral(")"));
    PreviewPane *pane = previewPaneOf(*page);
    ASSERT_NE(pane, nullptr);
    // A click can only hit the image once the preview has its single block laid out; before that
    // there is no item rectangle to aim at.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->blockCount() == 1 && pane->itemAt(0) && pane->itemAt(0)->layout(); }, 5000));
    settle(100);
    const QRectF item = pane->itemRect(0);
    // Aims 40 pixels in from the corner of the block, past its edge and into the 200 by 120 image.
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, QPoint(int(item.left()) + 40, int(item.top()) + 40));
    ImageViewerPage *viewer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (viewer = page->window()->findChild<ImageViewerPage *>()) != nullptr; }, 5000));
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QFileInfo(viewer->file()).canonicalFilePath(), QFileInfo(*file).canonicalFilePath());
    // Opened from the open note's preview, the viewer is tied to no note.
    EXPECT_EQ(viewer->noteId(), std::nullopt);
    EXPECT_EQ(viewer->openNoteButton(), nullptr);

    // Saving runs in the background, so the copy is looked for only after isSaving turns false. It
    // keeps the file name of the attachment.
    viewer->saveToImageFolder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->isSaving(); }, 5000));
    EXPECT_TRUE(QFile::exists(QDir(env.storage->imageDirPath()).filePath(QStringLiteral("0123456789abcdef.png"))));
    viewer->close();
}

} // namespace
