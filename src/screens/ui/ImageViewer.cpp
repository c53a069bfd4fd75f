/*
 * Covers a window with one picture on a dark backdrop that can be zoomed, dragged, saved to a
 * folder and closed. Wheel, pinch, drag and double click change a single transform, which
 * paintEvent applies to the fitted picture. A click without movement closes the page after the
 * double-click interval, so that a double click can zoom instead. Closing fades the page out and
 * then deletes it; a save still in progress holds weak pointers and can outlast the page.
 */
#include "screens/ui/ImageViewer.h"

#include "core/Async.h"
#include "core/ui/Toast.h"
#include "editor/ImageFolderActions.h"

#include <QApplication>
#include <QEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kButtonSize = 44;
constexpr int kEdge = 16;
constexpr int kFadeMs = 200;

QIcon whiteIcon(const std::function<void(QPainter &, const QRectF &)> &draw)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    draw(p, QRectF(12, 12, 24, 24));
    return QIcon(pixmap);
}

QIcon closeIcon()
{
    return whiteIcon([](QPainter &p, const QRectF &r) {
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
    });
}

QIcon noteIcon()
{
    return whiteIcon([](QPainter &p, const QRectF &r) {
        p.drawRoundedRect(r.adjusted(3, 0, -3, 0), 2, 2);
        for (int i = 1; i <= 3; ++i)
            p.drawLine(QPointF(r.left() + 7, r.top() + 6 * i), QPointF(r.right() - 7, r.top() + 6 * i));
    });
}

QIcon downloadIcon()
{
    return whiteIcon([](QPainter &p, const QRectF &r) {
        p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom() - 6));
        p.drawLine(QPointF(r.center().x() - 7, r.bottom() - 13), QPointF(r.center().x(), r.bottom() - 6));
        p.drawLine(QPointF(r.center().x() + 7, r.bottom() - 13), QPointF(r.center().x(), r.bottom() - 6));
        p.drawLine(r.bottomLeft(), r.bottomRight());
    });
}

QIcon spinnerIcon()
{
    return whiteIcon([](QPainter &p, const QRectF &r) {
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this
        // arc starts at the top and spans 270 degrees.
        p.drawArc(r.adjusted(2, 2, -2, -2), 90 * 16, 270 * 16);
    });
}

} // namespace

ImageViewerPage::ImageViewerPage(ServiceRegistry &registry, const QString &file, const std::optional<QString> &noteId,
                                 QWidget *host)
    : QWidget(host), m_registry(registry), m_file(file), m_noteId(noteId)
{
    setObjectName(QStringLiteral("imageViewerPage"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    QImageReader reader(file);
    reader.setAutoTransform(true);
    m_image = reader.read();

    // The buttons are made before setGeometry, because a resize leads to placeButtons, which uses
    // m_close and m_save unchecked.
    if (m_noteId)
        m_openNote = makeButton(QStringLiteral("跳转到笔记"), noteIcon(), "openNoteButton");
    m_close = makeButton(QStringLiteral("关闭"), closeIcon(), "closeButton");
    m_saveIcon = downloadIcon();
    m_save = makeButton(QStringLiteral("下载到 image 目录"), m_saveIcon, "saveButton");
    if (m_openNote)
        connect(m_openNote, &QToolButton::clicked, this, &ImageViewerPage::openNote);
    connect(m_close, &QToolButton::clicked, this, &ImageViewerPage::close);
    connect(m_save, &QToolButton::clicked, this, &ImageViewerPage::saveToImageFolder);

    m_tapTimer = new QTimer(this);
    m_tapTimer->setSingleShot(true);
    connect(m_tapTimer, &QTimer::timeout, this, [this] {
        if (!m_doubleClicked)
            close();
    });

    if (host) {
        // The page is not put into a layout, so it follows the window's size through this filter.
        host->installEventFilter(this);
        setGeometry(host->rect());
    }
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toDouble();
        update();
    });
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->start();
    placeButtons();
}

QToolButton *ImageViewerPage::makeButton(const QString &tip, const QIcon &icon, const char *name)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0, 0, 0, 97); border: none; border-radius: %1px; }"
                                         "QToolButton:hover { background: rgba(0, 0, 0, 140); }")
                              .arg(kButtonSize / 2));
    return button;
}

// The variable right is the left edge of the right-hand column. On an 800 x 600 page it is 800 -
// 16 - 44 = 740: close sits at (740, 16), save at (740, 540) and the note button at (684, 16).
void ImageViewerPage::placeButtons()
{
    const int top = kEdge;
    int right = width() - kEdge - kButtonSize;
    m_close->move(right, top);
    m_save->move(right, height() - kEdge - kButtonSize);
    if (m_openNote)
        m_openNote->move(right - kButtonSize - 12, top);
}

void ImageViewerPage::refreshSaveButton()
{
    m_save->setEnabled(!m_saving);
    m_save->setIcon(m_saving ? spinnerIcon() : m_saveIcon);
    update();
}

void ImageViewerPage::setTransform(const QTransform &transform)
{
    m_transform = transform;
    update();
}

double ImageViewerPage::scaleOf(const QTransform &t)
{
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

QTransform ImageViewerPage::zoomedAt(const QTransform &transform, const QPointF &point, double factor)
{
    const double s = scaleOf(transform);
    if (!(s > 0) || !std::isfinite(factor))
        return transform;
    // Clamps the resulting scale, not the factor, so a step that would pass a limit ends exactly
    // on it.
    const double target = std::clamp(s * factor, minScale, maxScale);
    const double r = target / s;
    if (r == 1.0)
        return transform;
    // Scale about the point taken in the image's own coordinates, applied before the current transform.
    const QTransform about = QTransform::fromTranslate(-point.x(), -point.y()) * QTransform::fromScale(r, r) *
                             QTransform::fromTranslate(point.x(), point.y());
    // Qt applies the left operand first, so the point keeps the place the old transform gave it.
    // Zooming the identity by 2 about (100, 50) leaves (100, 50) fixed and moves (0, 0) to (-100,
    // -50).
    return about * transform;
}

void ImageViewerPage::zoomAt(const QPointF &point, double factor)
{
    setTransform(zoomedAt(m_transform, point, factor));
}

// The sign alone decides: 120 and 15 both give one step of 1 / wheelFactor, -120 gives one of
// wheelFactor.
void ImageViewerPage::wheelAt(const QPointF &point, int verticalDelta)
{
    zoomAt(point, verticalDelta >= 0 ? 1.0 / wheelFactor : wheelFactor);
}

void ImageViewerPage::doubleTapDown(const QPointF &point) { m_doubleTapPosition = point; }

// Zooms at the point doubleTapDown stored, so that call has to come first. The margin of 0.01 lets
// a scale of 1 with rounding errors count as not zoomed; the reset also drops the panning.
void ImageViewerPage::doubleTap()
{
    if (scaleOf(m_transform) > 1.01)
        setTransform(QTransform());
    else if (m_doubleTapPosition)
        zoomAt(*m_doubleTapPosition, doubleTapFactor);
}

void ImageViewerPage::saveToImageFolder()
{
    if (m_saving)
        return;
    m_saving = true;
    refreshSaveButton();
    // The copy runs on a worker and finishes even when the page was closed meanwhile.
    QPointer<QWidget> window(parentWidget() ? parentWidget()->window() : nullptr);
    reportSaved(this, window, ImageFolderActions::saveToImageFolder(m_registry, m_file));
}

QFuture<void> ImageViewerPage::reportSaved(QPointer<ImageViewerPage> self, QPointer<QWidget> window,
                                           QFuture<ImageFolderActions::SaveOutcome> saving)
{
    // The wait is bound to the application object, not the page, so the result can still be
    // reported after the page is deleted.
    const Attempt<ImageFolderActions::SaveOutcome> saved = co_await attemptInContext(qApp, std::move(saving));
    if (saved.value)
        showToast(window.data(), saved.value->title, saved.value->message);
    // A closing page is left alone; otherwise the button is freed whether or not the attempt gave
    // a value.
    if (self && !self->m_closed) {
        self->m_saving = false;
        self->refreshSaveButton();
    }
}

void ImageViewerPage::openNote()
{
    ImageFolderActions::openNote(m_registry, m_noteId, [this] { close(); });
}

// Escape, the close button, a click and openNote can all lead here; m_closed lets the first one
// through, so the deletion is set up once.
void ImageViewerPage::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_tapTimer->stop();
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade->stop();
    // Starts from the current opacity: closing while the opening fade is at 0.4 goes from 0.4 to 0
    // without a jump.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(0.0);
    // Connected here and not in the constructor, or the end of the opening fade would delete the
    // page. The deletion is deferred because the sender, m_fade, is a child of the page.
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    m_fade->start();
}

bool ImageViewerPage::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture value is a relative change, so 0.1 becomes a factor of 1.1.
            zoomAt(gesture->position(), 1.0 + gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}

void ImageViewerPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ImageViewerPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// Large pictures are shrunk to fit and small ones keep their size, both centred: on an 800 x 600
// page, 1600 x 900 becomes 800 x 450 at (0, 75), and 400 x 300 stays as it is at (200, 150).
QRectF ImageViewerPage::imageRect() const
{
    if (m_image.isNull())
        return {};
    QSizeF size = m_image.size();
    const QSizeF area = this->size();
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area, Qt::KeepAspectRatio);
    return QRectF(QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
}

void ImageViewerPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.fillRect(rect(), QColor(0, 0, 0, 222)); // 87 %
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Set after the backdrop is filled, so zooming and dragging move the picture but not the dark
    // cover.
    p.setTransform(m_transform);
    if (!m_image.isNull()) {
        p.drawImage(imageRect(), m_image);
    } else {
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("无法显示图片"));
    }
}

void ImageViewerPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void ImageViewerPage::wheelEvent(QWheelEvent *event)
{
    const int dy = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->pixelDelta().y();
    // A positive Qt delta is the wheel turned away from the user.
    wheelAt(event->position(), -dy);
    event->accept();
}

void ImageViewerPage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_moved = false;
    m_doubleClicked = false;
    m_pressPos = m_lastPos = event->position();
}

void ImageViewerPage::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const QPointF delta = event->position() - m_lastPos;
    // Updated even below the drag distance, so the picture does not jump when the drag starts.
    // With a distance of 10 and moves of 4 px in one direction, the third move reaches 12 and pans
    // by 4, not by 12.
    m_lastPos = event->position();
    if ((event->position() - m_pressPos).manhattanLength() > QApplication::startDragDistance())
        m_moved = true;
    // Multiplied on the right, the shift comes after the zoom, so the picture follows the mouse
    // pixel for pixel whatever the scale.
    if (m_moved)
        setTransform(m_transform * QTransform::fromTranslate(delta.x(), delta.y()));
}

void ImageViewerPage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    if (!m_moved && !m_doubleClicked)
        m_tapTimer->start(QApplication::doubleClickInterval());
}

// Qt sends press, release, double click, release. The first release has started the close timer,
// so it is stopped here, and clearing m_dragging makes the second release return early instead of
// starting it again.
void ImageViewerPage::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_tapTimer->stop();
    m_doubleClicked = true;
    m_dragging = false;
    doubleTapDown(event->position());
    doubleTap();
}

// A null context falls back to the active window; with neither, the page becomes a window of its
// own. The page deletes itself after closing, so a caller that keeps the returned pointer needs a
// QPointer.
ImageViewerPage *openImageViewer(QWidget *context, ServiceRegistry &registry, const QString &file,
                                 const std::optional<QString> &noteId)
{
    QWidget *host = context ? context->window() : QApplication::activeWindow();
    auto *page = new ImageViewerPage(registry, file, noteId, host);
    page->show();
    page->raise();
    page->setFocus();
    return page;
}
