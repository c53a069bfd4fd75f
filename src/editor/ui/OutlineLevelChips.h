#pragma once

#include <QWidget>

#include <functional>

// The three chips "H1", "H2" and "H3" that choose how deep the outline goes: the current one in
// the accent colours at weight 600, the others neutral at weight 400.
class OutlineLevelChips : public QWidget
{
    Q_OBJECT
public:
    static constexpr int chipCount = 3;
    static constexpr int gap = 6;
    static constexpr int padH = 14;
    static constexpr int padV = 6;

    OutlineLevelChips(int currentLevel, std::function<void(int level)> onChange, QWidget *parent = nullptr);

    int currentLevel() const { return m_level; }
    void setCurrentLevel(int level);
    // The chip of a level (1 to 3), in widget coordinates.
    QRect chipRect(int level) const;
    QString chipLabel(int level) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QFont chipFont(bool current) const;

    int m_level = 3;
    std::function<void(int)> m_onChange;
};
