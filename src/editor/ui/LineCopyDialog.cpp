/*
 * Asks how many lines to copy or cut and passes the mode and the count to the copyLines function.
 * The quick buttons go straight to finishWith, while the two large buttons and Enter go through
 * runWithField, which first checks the typed count. Both ways close the dialog before the lines
 * are copied.
 */
#include "editor/ui/LineCopyDialog.h"

#include "editor/LineTools.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LineCopyDialog::LineCopyDialog(bool cut, CopyLines copyLines, Toast toast, QWidget *parent)
    : EditorDialog(cut ? QStringLiteral("按行剪切") : QStringLiteral("按行复制"), true, parent),
      m_copyLines(std::move(copyLines)), m_toast(std::move(toast))
{
    setObjectName(QStringLiteral("lineCopyDialog"));
    m_count = new QLineEdit(QStringLiteral("1"), this);
    m_count->setObjectName(QStringLiteral("lineCountField"));
    m_count->setPlaceholderText(QStringLiteral("总行数"));
    m_count->setInputMethodHints(Qt::ImhDigitsOnly);
    body()->addWidget(m_count);
    body()->addSpacing(8);

    auto *quick = new QHBoxLayout;
    quick->setContentsMargins(0, 0, 0, 0);
    quick->setSpacing(4);
    for (int n = 1; n <= 4; ++n) {
        auto *button = new QPushButton(QString::number(n) + QStringLiteral("行"), this);
        setButtonLook(button, ButtonLook::Outlined);
        // The mode and n are captured by value, and the field is not read. In a dialog opened for
        // cutting, the third button calls finishWith(true, 3) whatever the field holds.
        connect(button, &QPushButton::clicked, this, [this, cut, n] { finishWith(cut, n); });
        quick->addWidget(button, 1);
        m_quick.append(button);
    }
    body()->addLayout(quick);
    body()->addSpacing(4);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_copy = new QPushButton(QStringLiteral("按行复制"), this);
    setButtonLook(m_copy, ButtonLook::Outlined);
    m_cut = new QPushButton(QStringLiteral("按行剪切"), this);
    setButtonLook(m_cut, ButtonLook::Filled);
    row->addWidget(m_copy, 1);
    row->addWidget(m_cut, 1);
    body()->addLayout(row);
    // These two fix the mode themselves, while Enter in the field keeps the one the dialog was
    // opened for.
    connect(m_copy, &QPushButton::clicked, this, [this] { runWithField(false); });
    connect(m_cut, &QPushButton::clicked, this, [this] { runWithField(true); });
    connect(m_count, &QLineEdit::returnPressed, this, [this, cut] { runWithField(cut); });
}

void LineCopyDialog::runWithField(bool cut)
{
    // Empty when the text is no usable count; the dialog then stays open and copyLines is not
    // called.
    const std::optional<qint64> count = parseLineCount(m_count->text());
    if (!count) {
        if (m_toast)
            m_toast(QStringLiteral("请输入大于 0 的整数"), QStringLiteral("无效行数"));
        // The count is typed again at once, also after a click on a button.
        m_count->setFocus(Qt::OtherFocusReason);
        // With the whole text selected, the next key typed replaces the wrong count.
        m_count->selectAll();
        return;
    }
    finishWith(cut, *count);
}

void LineCopyDialog::finishWith(bool cut, qint64 count)
{
    // The dialog goes first: the copy gives the editor field the focus.
    CopyLines copyLines = m_copyLines;
    // The function was copied to a local above, so the call below does not read a member of the
    // closed dialog.
    closeDialog();
    if (copyLines)
        copyLines(cut, count);
}

LineCopyDialog *showLineCopyDialog(QWidget *over, bool cut, LineCopyDialog::CopyLines copyLines,
                                   LineCopyDialog::Toast toast)
{
    auto *dialog = new LineCopyDialog(cut, std::move(copyLines), std::move(toast));
    // Null when the dialog was not shown; otherwise the count field has the focus, ready for
    // typing.
    if (!EditorDialog::show(over, dialog))
        return nullptr;
    EditorDialog::focusField(dialog->countField());
    return dialog;
}
