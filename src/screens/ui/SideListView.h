#pragma once

#include "screens/ui/SideListModel.h"

#include <QListView>
#include <QPersistentModelIndex>

// A scrolling list of side-list rows: a tap on a row reports its id, a tap on one of its
// trailing buttons the id and the button's key.
class SideListView : public QListView
{
    Q_OBJECT
public:
    explicit SideListView(QWidget *parent = nullptr);

    SideListModel *listModel() const { return m_model; }
    // Thin dividers between rows, short of both edges.
    void setDividers(bool on);
    // Places kept for trailing buttons in every row, so that buttons line up.
    void setButtonSlots(int slotCount);
    // The rectangle of a row's trailing button, in viewport coordinates (for tests and tooltips).
    QRect buttonRect(int row, const QString &key) const;
    // Runs what a tap on the row (or on one of its buttons, by key) runs.
    void tapRow(int row);
    void tapButton(int row, const QString &key);

Q_SIGNALS:
    void rowTapped(const QString &id);
    void buttonTapped(const QString &id, const QString &key);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    friend class SideListDelegate;
    struct Hit
    {
        int row = -1;
        int button = -1;
    };
    Hit hitAt(const QPoint &point) const;
    int slotsFor(int row) const;

    SideListModel *m_model;
    bool m_dividers = false;
    int m_slots = 0;
    Hit m_pressed;
    Hit m_hovered;
};
