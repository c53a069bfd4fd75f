#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// One row of the "移动到笔记本" menu: a 3 x 20 bar (the primary colour for the note's current
// notebook, transparent otherwise) and the title on one line; the current one bold in the
// primary colour.
class EditorNotebookRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 40;
    static constexpr int barWidth = 3;
    static constexpr int barHeight = 20;

    EditorNotebookRow(const QString &notebookId, const QString &title, bool current, std::function<void()> onChosen,
                      QWidget *parent = nullptr);

    QString notebookId() const { return m_id; }
    QString title() const { return m_title; }
    bool isCurrent() const { return m_current; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_id;
    QString m_title;
    bool m_current;
    std::function<void()> m_onChosen;
    bool m_hover = false;
};
