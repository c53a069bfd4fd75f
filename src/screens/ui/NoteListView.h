#pragma once

#include <QListView>
#include <QPointer>

class NoteListModel;
class QVariantAnimation;

// The scrolling notes list: rows of one height painted by its delegate (no widget per row), so
// that 100,000 notes scroll smoothly. A tap opens a note; a sideways swipe reveals the row's
// rename and delete actions (kept with the note by its id, closed when the list scrolls); a
// context menu offers the same actions.
class NoteListView : public QListView
{
    Q_OBJECT
public:
    static constexpr double paneShare = 0.28;
    static constexpr int horizontalPadding = 16;
    static constexpr int verticalPadding = 11;

    explicit NoteListView(QWidget *parent = nullptr);

    NoteListModel *noteModel() const { return m_model; }

    // The row's action pane: which note has it open and how far (0..paneWidth).
    QString openNoteId() const { return m_openId; }
    double paneOffset() const { return m_offset; }
    double paneWidth() const;
    void closePane();
    // The rename and delete areas of the open pane of a row, in viewport coordinates.
    QRect renameActionRect(int row) const;
    QRect deleteActionRect(int row) const;
    // The row height for the current theme.
    int rowHeight() const;

Q_SIGNALS:
    void noteTapped(const QString &noteId);
    void renameRequested(const QString &noteId);
    void deleteRequested(const QString &noteId);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class NoteListDelegate;
    double offsetFor(const QString &noteId) const { return noteId == m_openId ? m_offset : 0; }
    QString idAt(int row) const;
    void setOffset(const QString &noteId, double offset);
    void animateOffset(double to);
    void refreshRowHeight();

    NoteListModel *m_model;
    QString m_openId;
    double m_offset = 0;
    QVariantAnimation *m_animation = nullptr;

    // The press being tracked.
    bool m_pressed = false;
    QPoint m_pressPos;
    int m_pressRow = -1;
    bool m_swiping = false;
    double m_swipeStartOffset = 0;
    int m_hoverRow = -1;
};
