#pragma once

#include "editor/ImageFolderActions.h"

#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <optional>

class QTimer;
class QToolButton;
class QVariantAnimation;
class ServiceRegistry;

// A full-window page over the window of its parent: the image, zoomed and panned within 0.5..8,
// over a dimmed backdrop, with the buttons "跳转到笔记" (only with a note id), "关闭" and
// "下载到 image 目录".
class ImageViewerPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr double minScale = 0.5;
    static constexpr double maxScale = 8.0;
    static constexpr double wheelFactor = 1.15;
    static constexpr double doubleTapFactor = 2.5;

    ImageViewerPage(ServiceRegistry &registry, const QString &file, const std::optional<QString> &noteId,
                    QWidget *host);

    QString file() const { return m_file; }
    std::optional<QString> noteId() const { return m_noteId; }
    const QTransform &transform() const { return m_transform; }
    void setTransform(const QTransform &transform);
    // The largest of the axis scales of the transform.
    static double scaleOf(const QTransform &transform);
    // The transform zoomed by factor about point (clamped to 0.5..8); unchanged when the
    // clamped factor is 1.
    static QTransform zoomedAt(const QTransform &transform, const QPointF &point, double factor);

    void zoomAt(const QPointF &point, double factor);
    // A wheel step: zero or positive (towards the user) zooms out by 1.15, negative zooms in.
    void wheelAt(const QPointF &point, int verticalDelta);
    void doubleTapDown(const QPointF &point);
    void doubleTap();

    bool isSaving() const { return m_saving; }
    bool isClosed() const { return m_closed; }
    void saveToImageFolder();
    void openNote();
    void close();

    QToolButton *openNoteButton() const { return m_openNote; }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *saveButton() const { return m_save; }
    bool imageDecoded() const { return !m_image.isNull(); }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QToolButton *makeButton(const QString &tip, const QIcon &icon, const char *name);
    void placeButtons();
    void refreshSaveButton();
    // Shows the outcome of a copy; the page may be gone by then.
    static QFuture<void> reportSaved(QPointer<ImageViewerPage> self, QPointer<QWidget> window,
                                     QFuture<ImageFolderActions::SaveOutcome> saving);
    QRectF imageRect() const;

    ServiceRegistry &m_registry;
    QString m_file;
    std::optional<QString> m_noteId;
    QImage m_image;

    QTransform m_transform;
    std::optional<QPointF> m_doubleTapPosition;
    bool m_saving = false;

    bool m_closed = false;
    bool m_dragging = false;
    bool m_moved = false;
    bool m_doubleClicked = false;
    QPointF m_pressPos;
    QPointF m_lastPos;
    QTimer *m_tapTimer = nullptr;
    QVariantAnimation *m_fade = nullptr;
    double m_opacity = 0.0;
    QToolButton *m_openNote = nullptr;
    QToolButton *m_close = nullptr;
    QToolButton *m_save = nullptr;
    QIcon m_saveIcon;
};

// Shows the viewer over the window of context and returns it.
ImageViewerPage *openImageViewer(QWidget *context, ServiceRegistry &registry, const QString &file,
                                 const std::optional<QString> &noteId);
