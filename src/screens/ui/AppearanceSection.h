#pragma once

#include <QWidget>

class BackgroundColorPicker;
class QComboBox;
class QLabel;
class QSlider;
class SettingsController;

// The font and colour section: font family and size (in effect at once), and the button and
// background colours (saved at once, in effect at the next start, as its notes say).
class AppearanceSection : public QWidget
{
    Q_OBJECT
public:
    static constexpr int minFontSize = 12;
    static constexpr int maxFontSize = 24;

    explicit AppearanceSection(SettingsController &controller, QWidget *parent = nullptr);

    // The text of a palette entry: its label, two blanks and its colour.
    static QString buttonColorItemText(const QString &id);

    QComboBox *fontBox() const { return m_font; }
    QSlider *sizeSlider() const { return m_size; }
    QLabel *sizeLabel() const { return m_sizeLabel; }
    QLabel *preview() const { return m_preview; }
    QComboBox *buttonColorBox() const { return m_button; }
    QLabel *buttonRestartNote() const { return m_buttonNote; }
    BackgroundColorPicker *backgroundPicker() const { return m_picker; }

private:
    void followFont();
    void followButtonColor();

    SettingsController &m_controller;
    QComboBox *m_font = nullptr;
    QSlider *m_size = nullptr;
    QLabel *m_sizeLabel = nullptr;
    QLabel *m_sizeValue = nullptr;
    QLabel *m_preview = nullptr;
    QComboBox *m_button = nullptr;
    QLabel *m_buttonNote = nullptr;
    BackgroundColorPicker *m_picker = nullptr;
};
