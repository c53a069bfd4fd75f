#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// A drawer over its host page: a panel 0.8 of the host's width sliding in from the start or the
// end edge over a dimmed scrim; a tap on the scrim or Escape closes it.
class HomeDrawer : public QWidget
{
    Q_OBJECT
public:
    enum class Edge { Start, End };

    HomeDrawer(Edge edge, QWidget *host);

    Edge edge() const { return m_edge; }
    // Puts content into the panel (reparenting it); the previous content is given back.
    QWidget *setContent(QWidget *content);
    QWidget *takeContent();
    QWidget *content() const { return m_content; }
    QWidget *panel() const { return m_panel; }

    bool isOpen() const { return m_open; }
    void open();
    void close();
    // Closes without animation (layout switches).
    void closeNow();

Q_SIGNALS:
    void openChanged(bool open);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void place();
    void animateTo(double progress);

    Edge m_edge;
    QWidget *m_panel = nullptr;
    QPointer<QWidget> m_content;
    QVariantAnimation *m_animation = nullptr;
    double m_progress = 0;
    bool m_open = false;
    bool m_pressedOutside = false;
};

// A thin strip along an edge of a page that opens a drawer when dragged inwards.
class DrawerEdgeStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int stripWidth = 12;
    static constexpr int dragDistance = 24;

    DrawerEdgeStrip(HomeDrawer *drawer, QWidget *parent);
    void place();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<HomeDrawer> m_drawer;
    bool m_pressed = false;
    double m_startX = 0;
};
