#pragma once

#include "core/ColorText.h"

#include <QWidget>

#include <array>
#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// Picks the background colour by its red, green and blue channels: a preview, a slider and an
// entry field per channel (a field is committed on Enter or when it loses the focus), "重置默认"
// and the save button, enabled only while the colour differs from the saved one.
class BackgroundColorPicker : public QWidget
{
    Q_OBJECT
public:
    static constexpr int defaultChannel = 248;

    BackgroundColorPicker(Argb saved, Argb startup, std::function<void(Argb)> save, QWidget *parent = nullptr);

    // A fresh start from a newly saved colour.
    void reset(Argb saved);

    Argb currentColor() const;
    int channel(int index) const { return m_channels[index]; }

    QLineEdit *field(int index) const { return m_fields[index]; }
    QSlider *slider(int index) const { return m_sliders[index]; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *resetButton() const { return m_reset; }
    QLabel *restartNote() const { return m_note; }
    QFrame *preview() const { return m_preview; }
    QLabel *previewHex() const { return m_hex; }

    // The field's text as a channel value: a decimal number clamped to 0..255, else the channel's
    // current value.
    void commitField(int index);
    void resetToDefault();
    // Commits the focused field first, then saves the channels' colour.
    void save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setChannelFromSlider(int index, int value);
    void showChannel(int index);
    void follow();

    Argb m_saved;
    Argb m_startup;
    std::function<void(Argb)> m_saveAction;
    std::array<int, 3> m_channels{};
    std::array<QLineEdit *, 3> m_fields{};
    std::array<QSlider *, 3> m_sliders{};
    QFrame *m_preview = nullptr;
    QLabel *m_hex = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_save = nullptr;
};
