#pragma once

#include "editor/ui/EditorDialog.h"

#include <QRect>

#include <functional>
#include <optional>

class InNoteSearch;
class QLineEdit;
class QPushButton;
class QToolButton;

// "查找与替换": the fields "查找内容" and "替换为" and the buttons "上一个", "下一个", "替换" and
// "全部", each running on the texts of that moment; the dialog stays open until closed.
class FindReplaceDialog : public EditorDialog
{
    Q_OBJECT
public:
    FindReplaceDialog(InNoteSearch &search, const QString &initialFind, QWidget *parent = nullptr);

    QLineEdit *findField() const { return m_find; }
    QLineEdit *replaceField() const { return m_replace; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QPushButton *replaceButton() const { return m_replaceOne; }
    QPushButton *replaceAllButton() const { return m_replaceAll; }

    // The rectangle of the current match in window coordinates, or none.
    using MatchRect = std::function<std::optional<QRect>()>;
    void setMatchRect(MatchRect matchRect) { m_matchRect = std::move(matchRect); }
    // Moves the dialog to the half of the window away from the match when it covers it.
    void keepClearOfMatch();

private:
    MatchRect m_matchRect;
    QLineEdit *m_find = nullptr;
    QLineEdit *m_replace = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QPushButton *m_replaceOne = nullptr;
    QPushButton *m_replaceAll = nullptr;
};

// initialFind: the selected text when a range is selected, else empty.
FindReplaceDialog *showFindReplaceDialog(QWidget *over, InNoteSearch &search, const QString &initialFind);
