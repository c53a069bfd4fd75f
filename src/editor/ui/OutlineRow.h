#pragma once

#include "editor/preview/OutlineHeadings.h"

#include <QWidget>

#include <functional>

// One heading of the outline: indented by its level, with a toggle when it has children within
// the level, and its title on one line cut with an ellipsis.
class OutlineRow : public QWidget
{
    Q_OBJECT
public:
    OutlineRow(const OutlineHeading &heading, bool hasChildren, double fontSize, std::function<void()> onTap,
               std::function<void()> onToggle, QWidget *parent = nullptr);

    const OutlineHeading &heading() const { return m_heading; }
    // Shows another heading in the same row (the outline moved below an edit); repaints only
    // when what it shows changed.
    void setHeading(const OutlineHeading &heading, bool hasChildren);
    void setActions(std::function<void()> onTap, std::function<void()> onToggle);
    bool hasToggle() const { return m_hasChildren; }
    // The toggle's square (empty space without a toggle) and the title's box.
    QRectF toggleRect() const;
    QRectF titleRect() const;
    double titleSize() const;
    QString shownTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont titleFont() const;
    double depth() const { return m_heading.level - 1; }

    OutlineHeading m_heading;
    bool m_hasChildren = false;
    double m_fontSize = 16;
    std::function<void()> m_onTap;
    std::function<void()> m_onToggle;
    bool m_hover = false;
};
