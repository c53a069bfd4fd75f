#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// The place of one of the page's panels (a side pane or a drawer's content): the panel is made
// the first time the place is shown, so a panel nobody opens costs nothing when a note opens.
class EditorLazyPanel : public QWidget
{
    Q_OBJECT
public:
    EditorLazyPanel(std::function<QWidget *()> make, QWidget *parent = nullptr);

    // The panel; null until the place was first shown.
    QWidget *content() const { return m_content.data(); }
    // Makes the panel now unless it was made before.
    QWidget *ensureContent();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::function<QWidget *()> m_make;
    QPointer<QWidget> m_content;
};
