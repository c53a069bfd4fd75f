#pragma once

#include "editor/AttachmentPorts.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <optional>

class DraggableDialog;

// The image commands' dialogs over the window of a page: the question "图片较大" (true: "压缩",
// false: "不压缩，按原图插入", none: "取消" or dismissed) and the progress row that blocks the
// screen while the images are processed (no tap outside or Escape closes it).
class ImageInsertDialogs : public QObject
{
    Q_OBJECT
public:
    explicit ImageInsertDialogs(QWidget *over);

    QFuture<std::optional<bool>> askCompressImages(int count);
    void showImageProgress(const QString &message);
    void hideImageProgress();

    // The three functions on this object; they do nothing once it is gone.
    AttachmentDialogs ports();

private:
    QPointer<QWidget> m_over;
    QPointer<DraggableDialog> m_progress;
};

// The question's text for count images.
QString compressQuestionText(int count);
