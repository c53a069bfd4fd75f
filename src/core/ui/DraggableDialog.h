#pragma once

#include <QFrame>
#include <QFuture>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QVariant>

#include <functional>

class DraggableDialog;

// The width of dialog content: 0.85 of the window's width, kept between 320 and 560.
int dialogContentWidth(const QWidget *anyInWindow);

// The modal barrier (0x59000000) over a window while an app dialog is shown; it holds the dialog,
// keeps key input and focus inside it, and closes it on a click when dismissible. Once released
// (the dialog closing) it takes no input and the focus goes back to the widget that had it.
class AppDialogBarrier : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb barrierColor = 0x59000000u;

    AppDialogBarrier(QWidget *host, bool dismissible);
    ~AppDialogBarrier() override;

    bool isDismissible() const { return m_dismissible; }
    void setDialog(DraggableDialog *dialog);
    DraggableDialog *dialog() const { return m_dialog; }
    // Stops taking input, hides, and gives the focus back to the widget that had it when the
    // barrier came (the dialog's own result handler may move it on from there).
    void release();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isOutside(QObject *target) const;

    bool m_dismissible;
    bool m_pressed = false;
    bool m_released = false;
    QPointer<DraggableDialog> m_dialog;
    QPointer<QWidget> m_focusBefore;
};

// A dialog the user can drag: its offset moves its alignment within the window.
class DraggableDialog : public QFrame
{
    Q_OBJECT
public:
    static constexpr int horizontalInset = 40;
    static constexpr int verticalInset = 24;

    explicit DraggableDialog(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    QPointF offset() const { return m_offset; }
    // Adds a pan movement to the offset, clamps it to 40 % of the window each way, re-places.
    void panBy(QPointF delta);
    // Sets the offset, clamped the same way, and re-places.
    void setOffset(QPointF offset);
    // Closes with the result (once); the barrier and the dialog are deleted afterwards.
    void done(const QVariant &result = {});
    bool isDone() const { return m_done; }
    // Places the dialog in its parent by the alignment of its offset.
    void place();

    // The alignment of an offset in a window of the given size; each axis within -0.95..0.95.
    static QPointF alignmentFor(QPointF offset, QSizeF window);
    static QPointF clampOffset(QPointF offset, QSizeF window);

Q_SIGNALS:
    void finished(const QVariant &result);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QSizeF windowSize() const;

    QWidget *m_content;
    QPointF m_offset{0, 0};
    bool m_dragging = false;
    QPointF m_lastGlobal;
    bool m_done = false;
};

// Shows content modally in a DraggableDialog over the window of parent; onClosed gets the result
// (an invalid QVariant when dismissed by the barrier). Returns the dialog at once.
DraggableDialog *showAppDialog(QWidget *parent, QWidget *content, bool barrierDismissible = true,
                               std::function<void(const QVariant &)> onClosed = {});
// The same, as a future of the result: an invalid QVariant when dismissed, or when the dialog
// went without a result (its window closed).
QFuture<QVariant> appDialogResult(QWidget *parent, QWidget *content, bool barrierDismissible = true);
// Closes the app dialog that holds widget; false when widget is in none.
bool closeAppDialog(QWidget *widget, const QVariant &result = {});
