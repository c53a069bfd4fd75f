/*
 * Shows the home controller's gallery images as a grid of square tiles, or a notice when there are
 * none. A change of that list deletes the tiles and builds new ones; a tile whose file exists
 * decodes it on a worker and repaints when the picture arrives. Resizes move the tiles and
 * schedule a rebuild once the cells outgrow the decoded width. A click goes by signal from the
 * tile to the gallery, which opens the viewer or reports a missing file. Registry and controller
 * are held by reference and must outlive the gallery.
 */
#include "screens/ui/ImageGallery.h"

#include "core/Async.h"
#include "core/ServiceRegistry.h"
#include "core/StorageService.h"
#include "screens/GalleryGeometry.h"
#include "screens/HomeController.h"
#include "screens/ui/ImageViewer.h"

#include <QEvent>
#include <QFuture>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

const QString kMissingImageText = QStringLiteral("图片文件不存在");

void paintPlaceholder(QPainter &p, const QRectF &cell, bool broken)
{
    // A frame with a cross for a broken image, a simple picture glyph otherwise.
    const double side = std::min(cell.width(), cell.height()) * 0.3;
    const QRectF icon(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side * 0.8);
    p.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(icon, 3, 3);
    if (broken) {
        p.drawLine(icon.topLeft(), icon.bottomRight());
    } else {
        QPolygonF hill;
        hill << QPointF(icon.left() + 3, icon.bottom() - 3) << QPointF(icon.center().x(), icon.center().y())
             << QPointF(icon.right() - 3, icon.bottom() - 3);
        p.drawPolyline(hill);
    }
}

} // namespace

GalleryTile::GalleryTile(const GalleryImage &image, const QString &absolutePath, int decodeWidth, QWidget *parent)
    : QAbstractButton(parent), m_image(image), m_path(absolutePath), m_decodeWidth(decodeWidth)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(image.filePath);
    m_exists = !m_path.isEmpty() && cachedFileExists(m_path);
    connect(this, &QAbstractButton::clicked, this, &GalleryTile::onClicked);
    if (!m_exists) {
        m_loaded = true;
        return;
    }
    // The worker gets copies of the path and width, not the tile, because the tile can be deleted
    // while the decode still runs.
    const QString path = m_path;
    const int width = m_decodeWidth;
    showWhenDecoded(QtConcurrent::run([path, width] { return decodeThumbnail(path, width); }));
}

// A null image from a failed decode also sets m_loaded, which is what turns the plain grey cell
// into the placeholder.
QFuture<void> GalleryTile::showWhenDecoded(QFuture<QImage> decoding)
{
    // A tile that goes first ends this wait.
    const QImage thumbnail = co_await inContext(this, std::move(decoding));
    m_thumbnail = thumbnail;
    m_loaded = true;
    update();
}

// The reduced size is requested before the read, so a full-size picture need not be kept for a
// small cell.
QImage GalleryTile::decodeThumbnail(const QString &path, int width)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0 && size.height() > 0) {
        // The flag is set for both quarter turns, mirrored or not, where the stored width and
        // height trade places on screen. For a stored 4000 x 3000 photo turned by 90 degrees and a
        // width of 300, the scaled size is 400 x 300, and the turn makes it 300 x 400.
        const bool swaps = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        // The decode width is the width after the orientation was applied.
        QSize scaled;
        if (swaps)
            scaled = QSize(std::max(1, int(std::lround(double(width) * size.width() / size.height()))), width);
        else
            scaled = QSize(width, std::max(1, int(std::lround(double(width) * size.height() / size.width()))));
        // Shrinks but does not enlarge: a picture 200 px wide asked for at 300 is read at 200, and
        // paintEvent stretches it.
        if (scaled.width() < size.width())
            reader.setScaledSize(scaled);
    }
    return reader.read();
}

// Checks the path again instead of using m_exists, which dates from construction. A file that
// exists but did not decode still opens the viewer.
void GalleryTile::onClicked()
{
    if (!m_path.isEmpty() && cachedFileExists(m_path))
        Q_EMIT openRequested(m_path, m_image.noteId);
    else
        Q_EMIT missingFileTapped();
}

void GalleryTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF cell = rect();
    QPainterPath clip;
    clip.addRoundedRect(cell, 6, 6);
    p.setClipPath(clip);
    p.fillRect(cell, QColor(0xEE, 0xEE, 0xEE));
    if (!m_thumbnail.isNull()) {
        // Cover: scale to fill the square, crop the overflow around the centre.
        const QSizeF img = m_thumbnail.size();
        // The larger ratio makes the picture cover both sides. In a 100 px cell a 200 x 400
        // picture gives max(0.5, 0.25) = 0.5, so 200 x 200 source pixels are shown, starting at y
        // = (400 - 200) / 2 = 100.
        const double scale = std::max(cell.width() / img.width(), cell.height() / img.height());
        const QSizeF shown(cell.width() / scale, cell.height() / scale);
        const QRectF source((img.width() - shown.width()) / 2, (img.height() - shown.height()) / 2, shown.width(),
                            shown.height());
        p.drawImage(cell, m_thumbnail, source);
    } else if (m_loaded) {
        // A missing file gets the broken glyph, an undecodable one the picture glyph.
        paintPlaceholder(p, cell, !m_exists);
    }
    if (isDown())
        p.fillRect(cell, QColor(0, 0, 0, 40));
    else if (underMouse())
        p.fillRect(cell, QColor(0, 0, 0, 16));
}

ImageGallery::ImageGallery(ServiceRegistry &registry, HomeController &controller, QWidget *parent)
    : QWidget(parent), m_registry(registry), m_controller(controller)
{
    setObjectName(QStringLiteral("imageGallery"));
    m_openViewer = [&registry](QWidget *context, const QString &file, const QString &noteId) {
        openImageViewer(context, registry, file, noteId.isEmpty() ? std::nullopt : std::optional<QString>(noteId));
    };

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    m_empty = new QWidget(m_stack);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch(1);
    auto *icon = new QLabel(m_empty);
    icon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(icon);
    emptyLayout->addSpacing(16);
    auto *title = new QLabel(QStringLiteral("暂无图片附件"), m_empty);
    title->setObjectName(QStringLiteral("galleryEmptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(title);
    emptyLayout->addSpacing(8);
    auto *hint = new QLabel(QStringLiteral("请调整笔记本或标签筛选后再试"), m_empty);
    hint->setObjectName(QStringLiteral("galleryEmptyHint"));
    hint->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(hint);
    emptyLayout->addStretch(1);
    m_stack->addWidget(m_empty);

    m_scroll = new QScrollArea(m_stack);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutTiles sizes the grid itself, so the scroll area must not resize it.
    m_scroll->setWidgetResizable(false);
    m_grid = new QWidget;
    m_scroll->setWidget(m_grid);
    // The viewport can change width while the gallery does not, for example when the vertical
    // scroll bar appears, so it is watched separately.
    m_scroll->viewport()->installEventFilter(this);
    m_stack->addWidget(m_scroll);

    connect(&controller.galleryImages, &ObservableSignal::changed, this, &ImageGallery::rebuild);
    rebuild();
}

bool ImageGallery::showsEmptyState() const { return m_stack->currentWidget() == m_empty; }

QString ImageGallery::absolutePathFor(const GalleryImage &image) const
{
    StorageService *storage = m_registry.tryFind<StorageService>();
    if (!storage)
        return {};
    return storage->attachmentFileForLink(image.filePath).value_or(QString());
}

// The old tiles are deleted at once, so a pointer taken from tiles() must not be kept across a
// rebuild.
void ImageGallery::rebuild()
{
    qDeleteAll(m_tiles);
    m_tiles.clear();
    m_images = m_controller.galleryImages.get();
    if (m_images.isEmpty()) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    m_stack->setCurrentWidget(m_scroll);
    const double width = m_scroll->viewport()->width();
    m_columns = GalleryGeometry::columnCount(width);
    m_builtDecodeWidth = GalleryGeometry::decodeWidth(width, devicePixelRatioF());
    for (const GalleryImage &image : std::as_const(m_images)) {
        auto *tile = new GalleryTile(image, absolutePathFor(image), m_builtDecodeWidth, m_grid);
        connect(tile, &GalleryTile::openRequested, this, [this](const QString &file, const QString &noteId) {
            if (m_openViewer)
                m_openViewer(this, file, noteId);
        });
        connect(tile, &GalleryTile::missingFileTapped, this, [this] { showSnackBar(this, kMissingImageText); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        tile->show();
        m_tiles.append(tile);
    }
    layoutTiles();
}

void ImageGallery::layoutTiles()
{
    if (m_tiles.isEmpty())
        return;
    const double width = m_scroll->viewport()->width();
    const int columns = GalleryGeometry::columnCount(width);
    const int decode = GalleryGeometry::decodeWidth(width, devicePixelRatioF());
    // The rebuild is queued, not called, since it deletes the tiles this function goes on to
    // place. Storing the new width right away keeps further layouts at that width from queueing
    // another one. When the cells shrink, the larger thumbnails are kept.
    if (decode > m_builtDecodeWidth) {
        // Cells grew past the decoded size: decode again at the new width.
        QTimer::singleShot(0, this, &ImageGallery::rebuild);
        m_builtDecodeWidth = decode;
    }
    m_columns = columns;
    const double cell = std::max(1.0, GalleryGeometry::cellWidth(width));
    const int pad = GalleryGeometry::outerSpacing;
    const int gap = GalleryGeometry::cellSpacing;
    for (int i = 0; i < m_tiles.size(); ++i) {
        // Tiles run left to right, then down: with 3 columns, index 7 lands in row 7 / 3 = 2,
        // column 7 % 3 = 1. The column count must be at least 1.
        const int row = i / columns;
        const int col = i % columns;
        const int x = int(std::lround(pad + col * (cell + gap)));
        const int y = int(std::lround(pad + row * (cell + gap)));
        const int side = int(std::lround(cell));
        m_tiles[i]->setGeometry(x, y, side, side);
    }
    // Rounds up so that a partly filled last row counts: 7 tiles in 3 columns give (7 + 2) / 3 = 3
    // rows.
    const int rows = (int(m_tiles.size()) + columns - 1) / columns;
    m_grid->resize(int(width), int(std::lround(2 * pad + rows * cell + (rows - 1) * gap)));
}

void ImageGallery::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTiles();
}

bool ImageGallery::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        layoutTiles();
    return QWidget::eventFilter(watched, event);
}

void showSnackBar(QWidget *context, const QString &text)
{
    QWidget *host = context ? context->window() : nullptr;
    if (!host)
        return;
    // Earlier bars are found by their object name and removed, so repeated notices replace one
    // another instead of piling up.
    for (QLabel *old : host->findChildren<QLabel *>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    auto *bar = new QLabel(text, host);
    bar->setObjectName(QStringLiteral("snackBar"));
    bar->setStyleSheet(QStringLiteral("QLabel#snackBar { background: #323232; color: white; padding: 12px 16px; }"));
    // The width is fixed first so that adjustSize settles the height, which the move to the bottom
    // edge depends on.
    bar->setFixedWidth(host->width());
    bar->adjustSize();
    bar->move(0, host->height() - bar->height());
    bar->show();
    bar->raise();
    // The bar is the timer's context, so a bar replaced before its 4 seconds are over takes its
    // timer with it.
    QTimer::singleShot(4000, bar, &QObject::deleteLater);
}

// The returned function keeps a reference to the registry, which must outlive it.
std::function<QWidget *(HomeController &, QWidget *parent)> imageGalleryPart(ServiceRegistry &registry)
{
    return [&registry](HomeController &controller, QWidget *parent) -> QWidget * {
        return new ImageGallery(registry, controller, parent);
    };
}
