/*
 * Shows a file dialog without blocking and reports the choice through a future. Both public
 * methods go through pick and differ in title and name filters. The signal handlers share the
 * promise, which keeps it alive after pick has returned.
 */
#include "core/platform/QtAttachmentPicker.h"

#include <QApplication>
#include <QFileDialog>
#include <QPromise>

#include <memory>

QString QtAttachmentPicker::imageNameFilter()
{
    return QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.PNG *.JPG *.JPEG *.GIF *.WEBP *.BMP)");
}

QFuture<std::optional<QStringList>> QtAttachmentPicker::pickFiles()
{
    return pick(QStringLiteral("选择附件"), {});
}

QFuture<std::optional<QStringList>> QtAttachmentPicker::pickImages()
{
    // The image filter comes first and is the one initially active; the second lets the user reach
    // files with other extensions.
    return pick(QStringLiteral("选择图片"), {imageNameFilter(), QStringLiteral("所有文件 (*)")});
}

QFuture<std::optional<QStringList>> QtAttachmentPicker::pick(const QString &title, const QStringList &filters)
{
    auto promise = std::make_shared<QPromise<std::optional<QStringList>>>();
    promise->start();
    QFuture<std::optional<QStringList>> future = promise->future();

    QWidget *parent = m_parent ? m_parent->window() : QApplication::activeWindow();
    auto *dialog = new QFileDialog(parent, title);
    // Closing destroys the dialog, which also triggers the destroyed handler below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    // The first outcome wins. After two files are chosen, the future gets both paths; the
    // destroyed signal that follows also calls finish, and this flag keeps it from adding a second
    // result.
    auto done = std::make_shared<bool>(false);
    const auto finish = [promise, done](std::optional<QStringList> result) {
        if (*done)
            return;
        *done = true;
        promise->addResult(std::move(result));
        promise->finish();
    };
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [finish](const QStringList &files) { finish(files); });
    QObject::connect(dialog, &QDialog::rejected, dialog, [finish] { finish(std::nullopt); });
    // Closed in any other way (its window went): cancelled.
    QObject::connect(dialog, &QObject::destroyed, [finish] { finish(std::nullopt); });
    // Returns at once, so the future is usually still unfinished when the caller receives it.
    dialog->open();
    return future;
}
