/*
 * Shows the lines of a note's information as selectable labels in a scrolling column, under the
 * note information's title. The lines are also kept as given, for shownLines.
 */
#include "editor/ui/NoteInfoDialog.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

NoteInfoDialog::NoteInfoDialog(const NoteInfo &info, QWidget *parent)
    : EditorDialog(info.title, false, parent), m_lines(info.lines)
{
    setObjectName(QStringLiteral("noteInfoDialog"));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget(scroll);
    auto *lines = new QVBoxLayout(column);
    // Room above the first line and below the last, inside the scrolled box.
    lines->setContentsMargins(0, 8, 0, 8);
    lines->setSpacing(8);
    for (const QString &line : info.lines) {
        auto *label = new QLabel(line, column);
        // Plain text keeps markup characters in a line visible instead of rendering them.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(label);
    }
    // Takes up spare height, so that a few lines stay together at the top.
    lines->addStretch(1);
    scroll->setWidget(column);
    // The box asks for the height of its content up to a limit: a column of 200 gives 204, one of
    // 500 gives 360 and can be scrolled.
    scroll->setMinimumHeight(std::min(360, column->sizeHint().height() + 4));
    body()->addWidget(scroll);
    addButton(QStringLiteral("确定"), ButtonLook::Filled, [this] { closeDialog(); });
}

NoteInfoDialog *showNoteInfo(QWidget *over, const std::optional<NoteInfo> &info)
{
    if (!info)
        return nullptr;
    auto *dialog = new NoteInfoDialog(*info);
    return EditorDialog::show(over, dialog) ? dialog : nullptr;
}
