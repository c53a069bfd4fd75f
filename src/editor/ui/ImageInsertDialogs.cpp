/*
 * Asks whether large images are to be compressed and shows a busy row while images are processed,
 * both over one widget held weakly. The question returns a future at once, and the callback given
 * to EditorDialog::show fills it from the code the dialog was closed with. The progress row is
 * kept in m_progress, so a new one replaces the old. ports() wraps the three calls in functions
 * that may outlive this object.
 */
#include "editor/ui/ImageInsertDialogs.h"

#include "core/Async.h"
#include "core/ui/DraggableDialog.h"
#include "editor/AttachmentRules.h"
#include "editor/ui/EditorDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The codes the buttons close the dialog with; the callback in askCompressImages turns them into
// the answer.
constexpr int kAnswerCancel = 0;
constexpr int kAnswerUnchanged = 1;
constexpr int kAnswerCompress = 2;

} // namespace

QString compressQuestionText(int count)
{
    // Both limits in the text come from the constants, so the wording follows them when they
    // change.
    return QStringLiteral("选择的 ") + QString::number(count) + QStringLiteral(" 张图片中存在超过 ") +
           formatByteSize(kCompressQuestionBytes) +
           QStringLiteral(" 的图片，是否压缩后插入？将压缩全部图片。\n压缩仅把最长边缩小到不超过 ") +
           QString::number(kMaxImageSide) + QStringLiteral(" 像素，不降低画质。");
}

ImageInsertDialogs::ImageInsertDialogs(QWidget *over) : QObject(over), m_over(over) {}

QFuture<std::optional<bool>> ImageInsertDialogs::askCompressImages(int count)
{
    // With no widget to show over, the caller still gets a future, holding no answer.
    if (!m_over)
        return readyFuture(std::optional<bool>());
    // A QPromise can't be copied, so the callback shares it through a pointer that also keeps it
    // alive after this method returns. A promise destroyed before finish() cancels its future.
    auto promise = std::make_shared<QPromise<std::optional<bool>>>();
    promise->start();
    QFuture<std::optional<bool>> future = promise->future();

    auto *dialog = new EditorDialog(QStringLiteral("图片较大"), false);
    dialog->setObjectName(QStringLiteral("compressImagesDialog"));
    auto *text = new QLabel(compressQuestionText(count), dialog);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    dialog->body()->addWidget(text);
    auto *unchanged = new QPushButton(QStringLiteral("不压缩，按原图插入"), dialog);
    unchanged->setObjectName(QStringLiteral("insertUnchangedButton"));
    setButtonLook(unchanged, ButtonLook::Text);
    QObject::connect(unchanged, &QPushButton::clicked, dialog, [dialog] { dialog->closeDialog(kAnswerUnchanged); });
    dialog->body()->addWidget(unchanged, 0, Qt::AlignLeft);
    dialog->addButton(QStringLiteral("取消"), ButtonLook::Text, [dialog] { dialog->closeDialog(kAnswerCancel); });
    dialog->addButton(QStringLiteral("压缩"), ButtonLook::Filled, [dialog] { dialog->closeDialog(kAnswerCompress); });
    // Code 2 gives true and code 1 gives false. Code 0 and an invalid result both leave the answer
    // empty, so a caller can't tell "取消" from a close without a result.
    EditorDialog::show(m_over, dialog, [promise](const QVariant &result) {
        std::optional<bool> answer;
        if (result.isValid() && result.toInt() == kAnswerCompress)
            answer = true;
        else if (result.isValid() && result.toInt() == kAnswerUnchanged)
            answer = false;
        promise->addResult(answer);
        promise->finish();
    });
    return future;
}

void ImageInsertDialogs::showImageProgress(const QString &message)
{
    if (!m_over)
        return;
    // The old row goes first, as m_progress can hold only one and an overwritten one could no
    // longer be closed from here.
    hideImageProgress();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("imageProgressRow"));
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // A busy indicator: a range of 0..0 runs on its own.
    auto *busy = new QProgressBar(content);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(24, 24);
    row->addWidget(busy);
    auto *label = new QLabel(message, content);
    label->setObjectName(QStringLiteral("imageProgressMessage"));
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label, 1);
    m_progress = showAppDialog(m_over, content, false);
}

void ImageInsertDialogs::hideImageProgress()
{
    if (m_progress)
        m_progress->done();
    // Cleared at once, so a second call does nothing even if the closed dialog still exists for a
    // while.
    m_progress.clear();
}

AttachmentDialogs ImageInsertDialogs::ports()
{
    // The functions hold a QPointer and not this. After this object is destroyed the question
    // yields an empty answer and the other two return without effect.
    const QPointer<ImageInsertDialogs> self(this);
    AttachmentDialogs dialogs;
    dialogs.askCompressImages = [self](int count) {
        return self ? self->askCompressImages(count) : readyFuture(std::optional<bool>());
    };
    dialogs.showImageProgress = [self](const QString &message) {
        if (self)
            self->showImageProgress(message);
    };
    dialogs.hideImageProgress = [self] {
        if (self)
            self->hideImageProgress();
    };
    return dialogs;
}
