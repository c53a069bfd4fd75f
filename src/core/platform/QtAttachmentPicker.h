#pragma once

#include "core/AttachmentPicker.h"

#include <QPointer>
#include <QWidget>

// The toolkit's file dialog with multiple selection, opened over the window of the given widget
// (the active window when it is gone). The future finishes when the dialog closes.
class QtAttachmentPicker : public AttachmentPicker
{
public:
    explicit QtAttachmentPicker(QWidget *parent = nullptr) : m_parent(parent) {}

    QFuture<std::optional<QStringList>> pickFiles() override;
    QFuture<std::optional<QStringList>> pickImages() override;

    // "图片 (*.png *.jpg ...)": the six image extensions the editor links as images.
    static QString imageNameFilter();

private:
    QFuture<std::optional<QStringList>> pick(const QString &title, const QStringList &filters);

    QPointer<QWidget> m_parent;
};
