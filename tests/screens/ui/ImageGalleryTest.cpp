/*
 * Drives the image gallery and its full-window viewer through a real RootApp window, from stored
 * attachments to tiles, clicks, zooming and saving. Tests built on the gallery path start the app
 * first, then write attachment files and database rows, then enter gallery mode and wait until
 * controller and widget agree on the tile count. Viewers come either from clicking a tile, which
 * carries a note id, or from openImageViewer() with a bare file path. The zoom tests need no app
 * window and build a viewer page directly on a plain host widget. The last test leaves the app out
 * and checks tile lifetime against the global thread pool.
 */
#include "HomeUiFixture.h"
#include "support/TestNames.h"

#include "core/StorageService.h"
#include "core/Routes.h"
#include "screens/GalleryGeometry.h"
#include "screens/ui/ImageGallery.h"
#include "screens/ui/ImageViewer.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>

namespace {

// Adds gallery helpers to the shared home fixture. startGallery() has to run before the others,
// because they reach the window through root and the notebooks through controller().
class ImageGalleryTest : public HomeUiFixture
{
protected:
    // ASSERT_* needs a void function, and a failure returns from this helper only, so the calling
    // test goes on to its next statement.
    void startGallery()
    {
        InitialBinding binding;
        binding.registerHomeController = [](ServiceRegistry &r) {
            r.put<HomeController>(std::make_unique<HomeController>(r));
        };
        root = std::make_unique<RootApp>(registry, binding);
        HomePage::Parts parts;
        // Only the gallery part is set here; the remaining parts keep what a default Parts holds.
        parts.imageGallery = imageGalleryPart(registry);
        // The home page is registered before start(), so that the route exists when the app opens
        // it.
        registerHomePage(*root, std::move(parts));
        root->resize(1280, 800);
        root->start();
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        // addImageNote() takes the first notebook without checking for an empty list, so the list
        // must be loaded before any note is added.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().notebooks.get().isEmpty(); }, 10000));
        settle();
    }

    StorageService &storage() { return registry.find<StorageService>(); }

    // A note linking "attachment/<day>/<name>"; the file is written unless bytes is null.
    QString addImageNote(const QString &day, const QString &name, const QByteArray &bytes, const QString &title)
    {
        const QString link = QStringLiteral("attachment/") + day + QLatin1Char('/') + name;
        const std::optional<QString> file = storage().attachmentFileForLink(link);
        EXPECT_TRUE(file.has_value());
        // Null and empty differ here: QByteArray() skips the file and records size 0, while an
        // empty but non-null array would still create a file of zero bytes.
        if (!bytes.isNull()) {
            QDir().mkpath(QFileInfo(*file).absolutePath());
            // The file object ends with this block, which flushes and closes it before the
            // database rows are written.
            QFile out(*file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        awaitFuture(db().upsertResource(link, bytes.size(), name));
        Note note;
        note.title = title;
        note.content = QStringLiteral("![](") + link + QStringLiteral(")");
        note.notebookId = controller().notebooks.get().first().id;
        note.createdAt = note.updatedAt = 1000;
        return awaitFuture(db().createNote(note));
    }

    // Encodes a single-colour PNG in memory. Different colours or sizes give different bytes,
    // which lets the save test tell one source from another.
    static QByteArray pngBytes(QColor colour, QSize size = QSize(40, 30))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    ImageGallery *gallery() { return root->findChild<ImageGallery *>(); }

    // Waits in two stages, since the tiles are built from the controller's list: first the data
    // has the expected count, then the widget does. A wrong count runs into the timeout and fails
    // here.
    void showGallery(int count)
    {
        controller().enterGalleryMode();
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller().galleryImages.get().size() == count; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return gallery()->tiles().size() == count; }, 2000));
        settle();
    }

    // Compares only the end of the link, so a base name shared by two days yields whichever tile
    // comes first. Returns null when nothing matches.
    GalleryTile *tileFor(const QString &name)
    {
        for (GalleryTile *tile : gallery()->tiles()) {
            if (tile->image().filePath.endsWith(name))
                return tile;
        }
        return nullptr;
    }

    // Skips pages already closed, as a closed viewer can still be among the root's children. Null
    // therefore means that no viewer is open.
    ImageViewerPage *viewer() const
    {
        for (ImageViewerPage *page : root->findChildren<ImageViewerPage *>()) {
            if (!page->isClosed())
                return page;
        }
        return nullptr;
    }

    // Takes the last snack bar found, or an empty string when there is none.
    QString snackBarText() const
    {
        const QList<QLabel *> bars = root->findChildren<QLabel *>(QStringLiteral("snackBar"));
        return bars.isEmpty() ? QString() : bars.last()->text();
    }
};

// Uses a fixed pause instead of showGallery(0), because a count of zero could already hold before
// the load has run.
TEST_F(ImageGalleryTest, EmptyListShowsTheHint)
{
    startGallery();
    controller().enterGalleryMode();
    settle(100);
    ASSERT_NE(gallery(), nullptr);
    EXPECT_TRUE(gallery()->showsEmptyState());
    EXPECT_EQ(root->findChild<QLabel *>(QStringLiteral("galleryEmptyTitle"))->text(), QStringLiteral("暂无图片附件"));
    EXPECT_EQ(root->findChild<QLabel *>(QStringLiteral("galleryEmptyHint"))->text(),
              QStringLiteral("请调整笔记本或标签筛选后再试"));
}

// Covers three kinds of attachment side by side: a decodable image, a link whose file is missing,
// and a file whose bytes are no image. The last two both show a placeholder, but only the missing
// one refuses to open a viewer.
TEST_F(ImageGalleryTest, TilesShowStoreImagesAndPlaceholders)
{
    startGallery();
    // The width of 800 is the bound that the decode width is compared with further down.
    const QString goodNote = addImageNote(QStringLiteral("3_5"), QStringLiteral("good.png"),
                                          pngBytes(Qt::red, QSize(800, 400)), QStringLiteral("好"));
    addImageNote(QStringLiteral("3_5"), QStringLiteral("gone.png"), QByteArray(), QStringLiteral("缺"));
    const QString brokenNote =
        addImageNote(QStringLiteral("3_6"), QStringLiteral("broken.png"), QByteArray("not an image"), QStringLiteral("坏"));
    showGallery(3);
    EXPECT_FALSE(gallery()->showsEmptyState());

    GalleryTile *good = tileFor(QStringLiteral("good.png"));
    GalleryTile *gone = tileFor(QStringLiteral("gone.png"));
    GalleryTile *broken = tileFor(QStringLiteral("broken.png"));
    ASSERT_TRUE(good && gone && broken);
    // Thumbnails arrive asynchronously. The broken file is expected to count as loaded too, so
    // isLoaded() means the attempt is over, not that it succeeded. The missing file is left out of
    // the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return good->isLoaded() && broken->isLoaded(); }, 5000));
    EXPECT_FALSE(good->showsPlaceholder());
    EXPECT_TRUE(gone->showsPlaceholder());
    EXPECT_FALSE(gone->fileExists());
    EXPECT_TRUE(broken->showsPlaceholder());
    EXPECT_TRUE(broken->fileExists());
    // Square cells, decoded at the cell width rather than the image's full size.
    EXPECT_EQ(good->width(), good->height());
    EXPECT_LT(good->decodeWidth(), 800);
    // Decoding the same file again at the tile's own width must give exactly that width.
    EXPECT_EQ(good->decodeWidth(), GalleryTile::decodeThumbnail(good->absolutePath(), good->decodeWidth()).width());

    // A missing file gives the notice and no viewer.
    gone->click();
    settle();
    EXPECT_EQ(viewer(), nullptr);
    EXPECT_EQ(snackBarText(), QStringLiteral("图片文件不存在"));

    // A file that cannot be decoded still opens.
    broken->click();
    settle();
    ASSERT_NE(viewer(), nullptr);
    EXPECT_EQ(viewer()->noteId(), std::optional<QString>(brokenNote));
    EXPECT_FALSE(viewer()->imageDecoded());
    // Closed before the next click so that viewer() finds the page for the good image and not this
    // one.
    viewer()->close();

    good->click();
    settle();
    ASSERT_NE(viewer(), nullptr);
    EXPECT_EQ(viewer()->file(), good->absolutePath());
    EXPECT_EQ(viewer()->noteId(), std::optional<QString>(goodNote));
    EXPECT_TRUE(viewer()->imageDecoded());
}

// Follows the jump from image to note: the viewer closes itself, and the editor route receives the
// id of the note that links the image.
TEST_F(ImageGalleryTest, ViewerOpensTheNoteInTheEditor)
{
    startGallery();
    const QString noteId =
        addImageNote(QStringLiteral("1_2"), QStringLiteral("jump.png"), pngBytes(Qt::blue), QStringLiteral("跳"));
    showGallery(1);
    gallery()->tiles().first()->click();
    settle();
    ImageViewerPage *page = viewer();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->openNoteButton(), nullptr);
    EXPECT_EQ(page->openNoteButton()->toolTip(), QStringLiteral("跳转到笔记"));
    page->openNoteButton()->click();
    settle();
    EXPECT_TRUE(page->isClosed());
    EXPECT_EQ(root->currentRoute(), Routes::diaryEdit);
    EXPECT_EQ(EditRouteArgs::fromMap(root->currentArguments()).id, std::optional<QString>(noteId));
}

// Without a note id the viewer builds no jump button, and calling openNote() directly must leave
// both the page and the route as they are.
TEST_F(ImageGalleryTest, ViewerWithoutNoteHasOnlyCloseAndSave)
{
    startGallery();
    const QString file = tmp.filePath(QStringLiteral("loose.png"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(pngBytes(Qt::green));
    // Closing flushes the bytes to disk before the viewer reads the file.
    out.close();
    ImageViewerPage *page = openImageViewer(root.get(), registry, file, std::nullopt);
    EXPECT_EQ(page->openNoteButton(), nullptr);
    EXPECT_EQ(page->closeButton()->toolTip(), QStringLiteral("关闭"));
    EXPECT_EQ(page->saveButton()->toolTip(), QStringLiteral("下载到 image 目录"));
    page->openNote();
    EXPECT_FALSE(page->isClosed());
    EXPECT_EQ(root->currentRoute(), Routes::home);
    page->closeButton()->click();
    EXPECT_TRUE(page->isClosed());
}

// Saves two attachments with the same base name one after the other, then one whose source is
// gone. The target depends on the base name alone, so the second save overwrites the first.
TEST_F(ImageGalleryTest, SavingCopiesIntoTheImageFolder)
{
    startGallery();
    const QByteArray first = pngBytes(Qt::red);
    const QByteArray second = pngBytes(Qt::yellow, QSize(10, 10));
    addImageNote(QStringLiteral("4_1"), QStringLiteral("same.png"), first, QStringLiteral("一"));
    // This file gets neither a resource row nor a note, so the gallery still shows one tile, and
    // the viewer for it is opened by path later.
    const QString fileB = *storage().attachmentFileForLink(QStringLiteral("attachment/4_2/same.png"));
    QDir().mkpath(QFileInfo(fileB).absolutePath());
    QFile outB(fileB);
    ASSERT_TRUE(outB.open(QIODevice::WriteOnly));
    outB.write(second);
    outB.close();
    showGallery(1);

    gallery()->tiles().first()->click();
    settle();
    ImageViewerPage *page = viewer();
    ASSERT_NE(page, nullptr);
    const QString copy = QDir(storage().imageDirPath()).filePath(QStringLiteral("same.png"));
    const QString expected = QStringLiteral("图片已保存到 image 目录：\n") + QDir::toNativeSeparators(copy);

    // A second press while the first save runs does nothing.
    page->saveButton()->click();
    EXPECT_TRUE(page->isSaving());
    EXPECT_FALSE(page->saveButton()->isEnabled());
    // A disabled button ignores click(), so this tests the button state; the direct call after it
    // tests the guard inside saveToImageFolder() itself.
    page->saveButton()->click();
    page->saveToImageFolder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isSaving(); }, 2000));
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_TRUE(toastShown(QStringLiteral("已导出"), expected));
    // Three requests but one toast: the two made during the running save were dropped, not queued.
    EXPECT_EQ(shownToasts().size(), 1);
    QFile saved(copy);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), first);
    saved.close();

    // The same base name from another day replaces the copy.
    ImageViewerPage *other = openImageViewer(root.get(), registry, fileB, std::nullopt);
    other->saveToImageFolder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !other->isSaving(); }, 2000));
    EXPECT_TRUE(toastShown(QStringLiteral("已导出"), expected));
    // Reopening the same QFile reads the replaced contents from the start.
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), second);
    saved.close();

    // The file vanished behind the viewer's back.
    ASSERT_TRUE(QFile::remove(fileB));
    other->saveToImageFolder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !other->isSaving(); }, 2000));
    EXPECT_TRUE(toastShown(QStringLiteral("导出失败"), QStringLiteral("图片文件不存在")));
}

// One row of the zoom table: start at startScale, apply one wheel step or double tap, and expect
// endScale.
struct ZoomCase
{
    const char *name;
    double startScale;
    int wheelDelta; // 0: a double tap instead
    double endScale;
};

class ImageViewerZoomTest : public ImageGalleryTest, public ::testing::WithParamInterface<ZoomCase>
{
};

// Checks the scale alone, calling the gesture methods directly without mouse events. The image
// file is never created here, so the transform must work without a decoded picture.
TEST_P(ImageViewerZoomTest, ScaleLimitsAndDoubleTap)
{
    const ZoomCase c = GetParam();
    QWidget host;
    host.resize(400, 300);
    // Declared after its parent, so it is destroyed first. In the other order the host would
    // delete a child that lives on the stack.
    ImageViewerPage page(registry, tmp.filePath(QStringLiteral("none.png")), std::nullopt, &host);
    const QPointF at(120, 80);
    page.setTransform(QTransform::fromScale(c.startScale, c.startScale));
    if (c.wheelDelta != 0) {
        page.wheelAt(at, c.wheelDelta);
    } else {
        page.doubleTapDown(at);
        page.doubleTap();
    }
    EXPECT_NEAR(ImageViewerPage::scaleOf(page.transform()), c.endScale, 1e-9) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageViewerZoomTest,
                         ::testing::Values(ZoomCase{"out at min", 0.5, 120, 0.5}, ZoomCase{"in at max", 8.0, -120, 8.0},
                                           ZoomCase{"out", 1.0, 0 + 1, 1.0 / 1.15}, ZoomCase{"in", 1.0, -1, 1.15},
                                           ZoomCase{"out clamps", 0.55, 1, 0.5}, ZoomCase{"double tap", 1.0, 0, 2.5},
                                           ZoomCase{"reset", 2.5, 0, 1.0}, ZoomCase{"at 1.01", 1.01, 0, 2.525}),
                         [](const ::testing::TestParamInfo<ZoomCase> &info) { return testName(info.param.name); });

TEST_F(ImageGalleryTest, DoubleTapZoomsAboutThePointThenResets)
{
    QWidget host;
    host.resize(400, 300);
    ImageViewerPage page(registry, tmp.filePath(QStringLiteral("none.png")), std::nullopt, &host);
    const QPointF at(100, 60);
    page.doubleTapDown(at);
    page.doubleTap();
    // The tapped point stays where it was.
    EXPECT_EQ(page.transform().map(at), at);
    // Scaling by 2.5 about (100, 60) moves the origin to 100 - 250 = -150 and 60 - 150 = -90.
    EXPECT_EQ(page.transform().map(QPointF(0, 0)), QPointF(-150, -90));
    // No new doubleTapDown() is needed, as the reset goes to the identity and depends on no point.
    page.doubleTap();
    EXPECT_TRUE(page.transform().isIdentity());
}

} // namespace

namespace {

// Real mouse input on the shown viewer: wheel zoom, drag pan, double click, single click closes.
TEST_F(ImageGalleryTest, MouseGesturesOnTheViewer)
{
    startGallery();
    const QString file = tmp.filePath(QStringLiteral("gesture.png"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(pngBytes(Qt::darkCyan, QSize(200, 100)));
    out.close();
    ImageViewerPage *page = openImageViewer(root.get(), registry, file, std::nullopt);
    EXPECT_EQ(page->size(), root->size());
    const QPoint at(300, 200);

    // The sign is the reverse of wheelAt(): an angle delta of +120 on the event zooms in, to 1.15.
    QWheelEvent away(at, page->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(page, &away);
    EXPECT_NEAR(ImageViewerPage::scaleOf(page->transform()), 1.15, 1e-9);
    EXPECT_EQ(page->transform().map(QPointF(at)), QPointF(at));

    // Starting from the identity, the image of the origin equals the drag distance.
    page->setTransform(QTransform());
    QTest::mousePress(page, Qt::LeftButton, {}, at);
    QTest::mouseMove(page, at + QPoint(40, 25));
    QTest::mouseRelease(page, Qt::LeftButton, {}, at + QPoint(40, 25));
    EXPECT_EQ(page->transform().map(QPointF(0, 0)), QPointF(40, 25));
    // A single click closes the viewer only after a delay, so the wait outlasts the double-click
    // interval; a drag mistaken for a tap would have closed the page by then.
    settle(QApplication::doubleClickInterval() + 50);
    EXPECT_FALSE(page->isClosed()); // a drag is no tap

    page->setTransform(QTransform());
    QTest::mouseDClick(page, Qt::LeftButton, {}, at);
    // The same wait shows that the first click of the pair left no pending close behind.
    settle(QApplication::doubleClickInterval() + 50);
    EXPECT_NEAR(ImageViewerPage::scaleOf(page->transform()), 2.5, 1e-9);
    EXPECT_FALSE(page->isClosed());

    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_TRUE(page->isClosed());

    ImageViewerPage *second = openImageViewer(root.get(), registry, file, std::nullopt);
    EXPECT_TRUE(second->transform().isIdentity());
    QTest::mouseClick(second, Qt::LeftButton, {}, at);
    // Still open right after the click, because a second click could yet make it a double click.
    EXPECT_FALSE(second->isClosed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->isClosed(); }, 3000));
}

} // namespace

namespace {

// Tiles that go before their thumbnails are decoded (the gallery rebuilt at once) leave nothing
// behind that runs on them.
TEST(GalleryTileLifetime, TileGoneBeforeItsThumbnail)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.png"));
    QImage image(2400, 1800, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(path));
    // Deletes each tile straight after construction, while the large image gives its decoding time
    // to be still queued or running.
    for (int i = 0; i < 20; ++i) {
        GalleryImage item;
        item.filePath = QStringLiteral("attachment/1_1/big.png");
        delete new GalleryTile(item, path, 200);
    }
    // First lets the pool's workers finish, then runs the event loop so that results posted back
    // to the main thread are delivered while the tiles are already gone.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(50);
    QCoreApplication::sendPostedEvents();
}

} // namespace
