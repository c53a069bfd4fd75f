#pragma once

#include "editor/ui/EditorTextField.h"

#include <QWidget>

#include <optional>

// The editor pane: the text field in a box padded 0 left, 8 top, 8 right and 8 bottom, on the
// pane's background colour.
class EditorPane : public QWidget
{
    Q_OBJECT
public:
    struct Style
    {
        std::optional<QString> fontFamily;  // none: the platform's font
        double fontSize = 16;
        bool typewriter = false;
        bool clickSelect = false;
        bool operator==(const Style &) const = default;
    };

    explicit EditorPane(QWidget *parent = nullptr);

    EditorTextField *field() const { return m_field; }
    // Applies the font, the caret scroll mode and the selection mode.
    void setStyle(const Style &style);
    const Style &style() const { return m_style; }
    void setBackgroundColor(const QColor &color);

private:
    EditorTextField *m_field;
    Style m_style;
};
