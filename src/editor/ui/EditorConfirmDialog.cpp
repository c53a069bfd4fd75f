/*
 * Asks the editor's questions in a dialog and delivers the answer through a future. confirm and
 * askUnsavedClose choose the buttons and wait on ask, which shows the dialog and finishes its
 * promise when the dialog closes. A button's answer travels as an int through closeAppDialog to
 * that closing callback.
 */
#include "editor/ui/EditorConfirmDialog.h"

#include "core/Async.h"
#include "core/ui/DraggableDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

EditorConfirmDialog::EditorConfirmDialog(const QString &title, const QString &message, const QList<Button> &buttons,
                                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("editorConfirmDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *heading = new QLabel(title, this);
    heading->setProperty("dialogTitle", true);
    // Plain text here and in the message, so markup characters in a note's title or an error are
    // shown literally.
    heading->setTextFormat(Qt::PlainText);
    column->addWidget(heading);
    auto *text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("editorConfirmMessage"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (const Button &b : buttons) {
        auto *button = new QPushButton(b.label, this);
        setButtonLook(button, b.look);
        // Copied out because b refers to the caller's list, which may be gone by the time of the
        // click.
        const int answer = b.answer;
        connect(button, &QPushButton::clicked, this, [this, answer] { closeAppDialog(this, answer); });
        row->addWidget(button);
    }
    column->addLayout(row);
}

QFuture<int> EditorConfirmDialog::ask(QWidget *over, const QString &title, const QString &message,
                                      const QList<Button> &buttons, int dismissed)
{
    // QPromise cannot be copied, so it is shared: the closing callback stays copyable and keeps
    // the promise alive until the dialog closes.
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    QFuture<int> future = promise->future();
    auto *content = new EditorConfirmDialog(title, message, buttons);
    content->setFixedWidth(dialogContentWidth(over));
    showAppDialog(over, content, true, [promise, dismissed](const QVariant &result) {
        // An invalid result means that no button was chosen. A button's 0 is a valid QVariant and
        // is passed on as 0, not replaced by dismissed.
        promise->addResult(result.isValid() ? result.toInt() : dismissed);
        promise->finish();
    });
    return future;
}

QFuture<bool> EditorConfirmDialog::confirm(QWidget *over, const QString &title, const QString &message)
{
    QList<Button> buttons;
    buttons.append(Button{QStringLiteral("取消"), ButtonLook::Text, 0});
    buttons.append(Button{QStringLiteral("确定"), ButtonLook::Filled, 1});
    // Dismissing gives 0, the same as the cancel button, so only an explicit confirmation yields
    // true.
    const int answer = co_await inContext(over, ask(over, title, message, buttons, 0));
    co_return answer == 1;
}

QFuture<UnsavedCloseChoice> EditorConfirmDialog::askUnsavedClose(QWidget *over, const QString &message)
{
    // The blank line is added only after a non-empty message, so the text never starts with a gap.
    const QString text = (message.isEmpty() ? QString() : message + QStringLiteral("\n\n")) +
                         QStringLiteral("关闭窗口将丢失未保存的更改。可以重试保存；选择“取消”可留在笔记中，复制内容后再关闭。");
    QList<Button> buttons;
    buttons.append(Button{QStringLiteral("取消"), ButtonLook::Text, int(UnsavedCloseChoice::keepOpen)});
    buttons.append(Button{QStringLiteral("放弃更改并关闭"), ButtonLook::Text, int(UnsavedCloseChoice::discard)});
    buttons.append(Button{QStringLiteral("重试"), ButtonLook::Filled, int(UnsavedCloseChoice::retry)});
    // Dismissing counts as keepOpen: changes are discarded only when that button is pressed.
    const int answer = co_await inContext(
        over, ask(over, QStringLiteral("笔记未能保存"), text, buttons, int(UnsavedCloseChoice::keepOpen)));
    // The cast back holds because each button and the dismissed answer carry an UnsavedCloseChoice
    // value.
    co_return UnsavedCloseChoice(answer);
}
