#include "editor/ui/ToolsPageFixture.h"
#include "support/HostileSymlinks.h"

#include "editor/ui/PreviewBlockLayout.h"
#include "editor/ui/PreviewPane.h"
#include "screens/ui/EditorScreenParts.h"
#include "screens/ui/ImageViewer.h"
#include "store/AppException.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace editorui;

namespace {

QByteArray pngBytes(QColor colour)
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The preview and the image viewer's save, on the editor page as main builds it, with links
// planted in the attachment folder: an image reached through a link that leads out of the folder
// (outside the storage root, to cfg.json, to the root and back) is neither shown nor saved.
class SymlinkImageTest : public ::testing::TestWithParam<HostileSymlinkCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(outside.isValid());
        const QString root = *env.storage->currentBaseValue();
        HostileSymlinkLayout::plant(env.storage->attachmentDirectory(), root, env.config->baseDirectory(),
                                    outside.path(), real, secret);
    }

    std::unique_ptr<EditorPage> open(const QString &content)
    {
        EditorPageParts parts = env.parts();
        addEditorScreenParts(parts, env.registry);
        EditRouteArgs args;
        args.id = env.storeNote(content);
        return env.openPage(args, QSize(1280, 800), std::move(parts));
    }

    QString link() const { return QString::fromUtf8(GetParam().link); }

    // Files in the image folder holding the secret's bytes or cfg.json's.
    QStringList leakedCopies()
    {
        QStringList out;
        const QByteArray cfg = readAll(env.config->baseDirectory() + QStringLiteral("/cfg.json"));
        QDirIterator it(env.storage->imageDirPath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        while (it.hasNext()) {
            const QString file = it.next();
            const QByteArray bytes = readAll(file);
            if (bytes == secret || bytes == cfg)
                out.append(file);
        }
        return out;
    }

    static QByteArray readAll(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    ToolsPageEnv env;
    QTemporaryDir outside;
    const QByteArray real = pngBytes(Qt::darkGreen);
    const QByteArray secret = pngBytes(Qt::darkRed);
};

TEST_P(SymlinkImageTest, PreviewShowsOnlyImagesInsideTheAttachmentFolder)
{
    auto page = open(QStringLiteral("![图](") + link() + QStringLiteral(")\n\n末尾"));
    PreviewPane *pane = previewPaneOf(*page);
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->blockCount() == 2 && pane->itemAt(0) && pane->itemAt(0)->layout(); }, 5000));
    QStringList images;
    for (const PreviewBoxInfo &box : pane->itemAt(0)->layout()->boxes()) {
        if (box.kind == PreviewBoxKind::Image)
            images.append(box.text);
    }
    if (GetParam().followed) {
        ASSERT_EQ(images.size(), 1);
        EXPECT_EQ(readAll(images.first()), real);
    } else {
        EXPECT_EQ(images, QStringList());
    }
}

TEST_P(SymlinkImageTest, ViewerSavesOnlyFilesInsideTheAttachmentFolder)
{
    auto page = open(QStringLiteral("正文"));
    // The path a bare join of the link would give, as a viewer opened before the link was
    // planted still holds.
    const QString file = env.storage->attachmentDirectory() + u'/' + link().mid(QStringLiteral("attachment/").size());
    ImageViewerPage *viewer = openImageViewer(page->window(), env.registry, file, std::nullopt);
    viewer->saveToImageFolder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->isSaving(); }, 5000));
    const QString copy = QDir(env.storage->imageDirPath()).filePath(QFileInfo(file).fileName());
    if (GetParam().followed) {
        EXPECT_TRUE(ToolsPageEnv::lastToast(*page).startsWith(QStringLiteral("已导出|"))) << ToolsPageEnv::lastToast(*page).toStdString();
        EXPECT_EQ(readAll(copy), real);
    } else {
        EXPECT_TRUE(ToolsPageEnv::lastToast(*page).startsWith(QStringLiteral("导出失败|"))) << ToolsPageEnv::lastToast(*page).toStdString();
        EXPECT_FALSE(QFileInfo::exists(copy));
    }
    EXPECT_EQ(leakedCopies(), QStringList());
    viewer->close();
}

INSTANTIATE_TEST_SUITE_P(Links, SymlinkImageTest, ::testing::ValuesIn(kHostileSymlinkCases), hostileSymlinkName);

// A link planted in the image folder in place of the copy is not written through.
TEST(SymlinkImageFolder, SaveNeverWritesThroughALinkInTheImageFolder)
{
    ToolsPageEnv env;
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString victim = outside.filePath(QStringLiteral("victim.png"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    const QString link = env.storage->storeAttachmentBytes(pngBytes(Qt::blue), QStringLiteral("png"), QDateTime::currentDateTime());
    const QString file = *env.storage->attachmentFileForLink(link);
    QDir().mkpath(env.storage->imageDirPath());
    ASSERT_TRUE(QFile::link(victim, QDir(env.storage->imageDirPath()).filePath(QFileInfo(file).fileName())));
    EXPECT_THROW(env.storage->copyImageToImageFolder(file), StorageException);
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep");
}

} // namespace
