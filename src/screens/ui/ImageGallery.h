#pragma once

#include "store/Records.h"

#include <QAbstractButton>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class HomeController;
class QLabel;
class QScrollArea;
class QStackedWidget;
class ServiceRegistry;

// One cell of the gallery: the image decoded off the UI thread at the cell's pixel width and
// cropped to the square, or a placeholder when the file is missing or cannot be decoded.
class GalleryTile : public QAbstractButton
{
    Q_OBJECT
public:
    GalleryTile(const GalleryImage &image, const QString &absolutePath, int decodeWidth, QWidget *parent = nullptr);

    const GalleryImage &image() const { return m_image; }
    QString absolutePath() const { return m_path; }
    int decodeWidth() const { return m_decodeWidth; }
    bool fileExists() const { return m_exists; }
    // True once the decode ended (or at once for a missing file).
    bool isLoaded() const { return m_loaded; }
    bool showsPlaceholder() const { return m_loaded && m_thumbnail.isNull(); }

    // Decodes the file at the given width (height in proportion), rotated by its orientation.
    static QImage decodeThumbnail(const QString &path, int width);

Q_SIGNALS:
    void openRequested(const QString &absolutePath, const QString &noteId);
    void missingFileTapped();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onClicked();
    QFuture<void> showWhenDecoded(QFuture<QImage> decoding);

    GalleryImage m_image;
    QString m_path;
    int m_decodeWidth = 1;
    bool m_exists = false;
    bool m_loaded = false;
    QImage m_thumbnail;
};

// The home screen's grid of the random images of the home controller.
class ImageGallery : public QWidget
{
    Q_OBJECT
public:
    using OpenViewer = std::function<void(QWidget *context, const QString &file, const QString &noteId)>;

    ImageGallery(ServiceRegistry &registry, HomeController &controller, QWidget *parent = nullptr);

    QList<GalleryTile *> tiles() const { return m_tiles; }
    bool showsEmptyState() const;
    int columnCount() const { return m_columns; }

    // The file of a gallery image under the attachment directory; empty when the path does not
    // name a plain file below "attachment/".
    QString absolutePathFor(const GalleryImage &image) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void layoutTiles();

    ServiceRegistry &m_registry;
    HomeController &m_controller;
    OpenViewer m_openViewer;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_empty = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_grid = nullptr;
    QList<GalleryTile *> m_tiles;
    QList<GalleryImage> m_images;
    int m_columns = 3;
    int m_builtDecodeWidth = 0;
};

// A short notice at the bottom of the window of context.
void showSnackBar(QWidget *context, const QString &text);

// The image gallery part of the home page.
std::function<QWidget *(HomeController &, QWidget *parent)> imageGalleryPart(ServiceRegistry &registry);
