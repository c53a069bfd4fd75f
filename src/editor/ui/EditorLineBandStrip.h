#pragma once

#include <QWidget>

class EditorTextField;

// The strip at the left edge of the editor field that shows the paragraph bars; it ignores the
// pointer.
class EditorLineBandStrip : public QWidget
{
    Q_OBJECT
public:
    explicit EditorLineBandStrip(EditorTextField *field);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EditorTextField *m_field;
};
