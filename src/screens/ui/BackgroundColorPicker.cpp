/*
 * Edits a colour as three channel values, each shown by a slider and a text field. m_channels
 * holds the working value, and the edits end in follow, which derives the preview and the save
 * button's state from it. Slider moves take effect at once, while typed digits count only when
 * commitField runs on Enter, on loss of focus or on saving. m_saved is the colour last given to
 * reset, and nothing is stored until save calls the action passed in.
 */
#include "screens/ui/BackgroundColorPicker.h"

#include "screens/ui/SettingsWidgets.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<const char *, 3> kChannelLetters = {"R", "G", "B"};

// Index 0 is red, 1 green and 2 blue, with shifts of 16, 8 and 0. For 0xFF204060 they give 0x20 =
// 32, 0x40 = 64 and 0x60 = 96; the top byte is never read.
int byteOf(Argb color, int index)
{
    return static_cast<int>((color >> (16 - 8 * index)) & 0xFFu);
}

QString restartNoteText(Argb saved, Argb startup)
{
    return QStringLiteral("已保存 ") + colorToHex(saved) + QStringLiteral("，当前界面仍为 ") + colorToHex(startup)
        + QStringLiteral("，重启后生效。");
}

} // namespace

BackgroundColorPicker::BackgroundColorPicker(Argb saved, Argb startup, std::function<void(Argb)> save, QWidget *parent)
    : QWidget(parent), m_saved(saved), m_startup(startup), m_saveAction(std::move(save))
{
    setObjectName(QStringLiteral("BackgroundColorPicker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_preview = new QFrame(this);
    m_preview->setObjectName(QStringLiteral("colorPreview"));
    auto *previewColumn = new QVBoxLayout(m_preview);
    previewColumn->setContentsMargins(12, 10, 12, 10);
    previewColumn->setSpacing(4);
    for (const QString &text : {QStringLiteral("预览（未改全局界面）"), QStringLiteral("正文示例 Aa 123")})
        previewColumn->addWidget(new QLabel(text, m_preview));
    m_hex = new QLabel(m_preview);
    m_hex->setObjectName(QStringLiteral("colorPreviewHex"));
    previewColumn->addWidget(m_hex);
    column->addWidget(m_preview);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("backgroundRestartNote"));
    m_note->setWordWrap(true);
    column->addWidget(m_note);

    auto *resetRow = new QHBoxLayout;
    resetRow->addStretch(1);
    m_reset = SettingsWidgets::button(this, QStringLiteral("重置默认"), ButtonLook::Text, QIcon(), "resetColorButton");
    resetRow->addWidget(m_reset);
    column->addLayout(resetRow);
    connect(m_reset, &QPushButton::clicked, this, &BackgroundColorPicker::resetToDefault);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setColumnMinimumWidth(0, 20);
    grid->setColumnStretch(1, 1);
    // The pattern lets the field be empty while typing and admits numbers up to 999; commitField
    // brings them into range. One validator, owned by the picker, serves the three fields.
    const auto digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), this);
    for (int i = 0; i < 3; ++i) {
        auto *letter = new QLabel(QString::fromLatin1(kChannelLetters[i]), this);
        letter->setFixedWidth(20);
        grid->addWidget(letter, i, 0);
        auto *slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QStringLiteral("channelSlider") + QString::fromLatin1(kChannelLetters[i]));
        slider->setRange(0, 255);
        slider->setSingleStep(1);
        slider->setPageStep(16);
        m_sliders[i] = slider;
        grid->addWidget(slider, i, 1);
        auto *field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("channelField") + QString::fromLatin1(kChannelLetters[i]));
        field->setFixedWidth(56);
        // Room for three digits at the largest font size.
        field->setStyleSheet(QStringLiteral("QLineEdit { padding: 4px 2px; } QLineEdit:focus { padding: 3px 1px; }"));
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(3);
        field->setValidator(digits);
        field->setAccessibleName(QString::fromLatin1(kChannelLetters[i]));
        // The filter lets the picker see Enter and the loss of focus in the field, which are the
        // moments at which typed digits are taken over.
        field->installEventFilter(this);
        m_fields[i] = field;
        grid->addWidget(field, i, 2);
        connect(slider, &QSlider::valueChanged, this, [this, i](int value) { setChannelFromSlider(i, value); });
    }
    column->addLayout(grid);

    column->addSpacing(4);
    m_save = SettingsWidgets::button(this, QString(), ButtonLook::Filled, style()->standardIcon(QStyle::SP_DialogSaveButton),
                                     "saveBackgroundButton");
    column->addWidget(m_save);
    connect(m_save, &QPushButton::clicked, this, &BackgroundColorPicker::save);

    // Comes last because reset ends in follow, which writes to the note, the preview and the save
    // button.
    reset(saved);
}

// Makes the given colour both the saved and the edited one, so unsaved edits are lost and the save
// button is disabled. The startup colour stays as it was, and the restart note is decided anew.
void BackgroundColorPicker::reset(Argb saved)
{
    m_saved = saved;
    for (int i = 0; i < 3; ++i) {
        m_channels[i] = std::clamp(byteOf(saved, i), 0, 255);
        m_fields[i]->setText(QString::number(m_channels[i]));
        showChannel(i);
    }
    follow();
}

Argb BackgroundColorPicker::currentColor() const
{
    return rgbToColor(m_channels[0], m_channels[1], m_channels[2]);
}

// Brings the slider, its tooltip and its accessible name up to the channel's value. The text field
// is left to the callers.
void BackgroundColorPicker::showChannel(int index)
{
    // Without the blocker, setValue would call setChannelFromSlider and so follow, in the middle
    // of loops that haven't yet set the remaining channels.
    const QSignalBlocker blocker(m_sliders[index]);
    m_sliders[index]->setValue(m_channels[index]);
    m_sliders[index]->setToolTip(QString::number(m_channels[index]));
    m_sliders[index]->setAccessibleName(QString::number(m_channels[index]));
}

// Takes over what was typed and writes it back in plain form: "300" becomes 255 and "007" becomes
// 7. An empty field doesn't parse and returns to the channel's previous value.
void BackgroundColorPicker::commitField(int index)
{
    QLineEdit *field = m_fields[index];
    bool ok = false;
    const int parsed = field->text().trimmed().toInt(&ok, 10);
    const int value = std::clamp(ok ? parsed : m_channels[index], 0, 255);
    m_channels[index] = value;
    const QString text = QString::number(value);
    // The text is replaced only when it differs, so a field that is already right keeps its cursor
    // position.
    if (field->text() != text) {
        field->setText(text);
        field->setCursorPosition(text.size());
    }
    showChannel(index);
    follow();
}

void BackgroundColorPicker::setChannelFromSlider(int index, int value)
{
    m_channels[index] = std::clamp(value, 0, 255);
    QLineEdit *field = m_fields[index];
    const QString text = QString::number(m_channels[index]);
    // A field with the focus may hold a half-typed number, so it is not overwritten here.
    if (!field->hasFocus() && field->text() != text)
        field->setText(text);
    m_sliders[index]->setToolTip(text);
    m_sliders[index]->setAccessibleName(text);
    follow();
}

// Changes only the edited colour, not m_saved, so the default takes effect in the settings only
// after a save.
void BackgroundColorPicker::resetToDefault()
{
    for (int i = 0; i < 3; ++i) {
        m_channels[i] = defaultChannel;
        m_fields[i]->setText(QString::number(defaultChannel));
        showChannel(i);
    }
    follow();
}

void BackgroundColorPicker::save()
{
    // Starting a save doesn't have to take the focus from a field, so digits still being typed are
    // committed first; otherwise the old channel value would be saved.
    for (int i = 0; i < 3; ++i) {
        if (m_fields[i]->hasFocus())
            commitField(i);
    }
    // The action gets the colour only and returns nothing; m_saved stays unchanged here until the
    // owner calls reset.
    if (m_saveAction)
        m_saveAction(currentColor());
}

// Works from two separate comparisons: the restart note depends on saved against startup colour,
// the save button on edited against saved colour. Moving a slider can therefore enable the button
// without showing the note.
void BackgroundColorPicker::follow()
{
    const Argb current = currentColor();
    const QColor shown = QColor::fromRgba(current);
    // name() gives the colour as "#rrggbb", for example "#204060". The selectors carry the object
    // name so that the style applies to this frame and its labels.
    m_preview->setStyleSheet(QStringLiteral("QFrame#colorPreview { background: %1; border: 1px solid rgba(0, 0, 0, 46);"
                                            " border-radius: 8px; } QFrame#colorPreview QLabel { color: black;"
                                            " background: transparent; }")
                                 .arg(shown.name()));
    m_hex->setText(colorToHex(current));
    const bool noteShown = m_saved != m_startup;
    m_note->setVisible(noteShown);
    m_note->setText(noteShown ? restartNoteText(m_saved, m_startup) : QString());
    const bool differs = current != m_saved;
    m_save->setText(differs ? QStringLiteral("保存背景色") : QStringLiteral("已与配置一致"));
    m_save->setEnabled(differs);
}

bool BackgroundColorPicker::eventFilter(QObject *watched, QEvent *event)
{
    for (int i = 0; i < 3; ++i) {
        if (watched != m_fields[i])
            continue;
        // The event is not consumed: after the commit it goes on to the field, which has its own
        // work to do when the focus leaves.
        if (event->type() == QEvent::FocusOut) {
            commitField(i);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                commitField(i);
                // Returning true ends the key press here, so neither the field nor a parent such
                // as a dialog acts on Enter as well.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
