#pragma once

#include "editor/EditorNoteCommands.h"
#include "editor/ui/EditorDialog.h"

// "笔记详情": the lines of the note information in a scrollable column and the button "确定".
class NoteInfoDialog : public EditorDialog
{
    Q_OBJECT
public:
    explicit NoteInfoDialog(const NoteInfo &info, QWidget *parent = nullptr);

    QStringList shownLines() const { return m_lines; }

private:
    QStringList m_lines;
};

// Nothing without information (no note held).
NoteInfoDialog *showNoteInfo(QWidget *over, const std::optional<NoteInfo> &info);
