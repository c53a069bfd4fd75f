#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

// A labelled log field of the settings sections: monospace text on a light filled background,
// at least 6 and at most 14 lines high (scrolling beyond), with a hint while empty.
class SettingsLogField : public QWidget
{
    Q_OBJECT
public:
    static constexpr int minLines = 6;
    static constexpr int maxLines = 14;

    explicit SettingsLogField(const QString &label, QWidget *parent = nullptr);

    QPlainTextEdit *field() const { return m_field; }
    QLabel *label() const { return m_label; }
    void setLabel(const QString &text);
    void setHint(const QString &hint);

    // The whole text; the view ends up at its last line.
    void setText(const QString &text);
    // Adds lines after the last one (the first of them on a line of its own unless the field is
    // empty) and shows the end.
    void appendLines(const QString &lines);
    void clear();
    // Scrolls to the last line.
    void showEnd();

private:
    void fitHeight();

    QLabel *m_label;
    QPlainTextEdit *m_field;
    int m_shownLines = -1;
};
