#pragma once

#include "editor/ui/OutlineRow.h"

#include <QListView>

class OutlineListModel;

// The outline's rows as a list view: only the rows in sight are laid out and painted, each drawn
// as an OutlineRow at the view's width, the row under the mouse highlighted. A click on a row's
// toggle asks to flip it; a click elsewhere on a row taps it.
class OutlineRowsView : public QListView
{
    Q_OBJECT
public:
    OutlineRowsView(OutlineListModel &model, QWidget *parent = nullptr);

    void setFontSize(double size);
    double fontSize() const { return m_fontSize; }
    // The row as drawn now, and its box in the viewport.
    OutlineRow rowAt(int row) const;
    QRect rowRect(int row) const;

Q_SIGNALS:
    void rowTapped(int row);
    void toggleTapped(int row);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    OutlineListModel &m_model;
    double m_fontSize = 16;
};
