/*
 * Lets the user edit font and colour settings, with the service behind the controller as the
 * single source of what is shown. A user's choice goes to the controller; when it reports failure,
 * the control is set back to the stored value. Changes of the stored values come in through the
 * changed signals and run followFont, followButtonColor or the picker's reset. These write into
 * the controls with signals blocked where an echo could be taken for a user's choice. The same
 * follow methods fill the controls at construction.
 */
#include "screens/ui/AppearanceSection.h"

#include "core/FontSettingsService.h"
#include "core/ui/ErrorGuard.h"
#include "screens/SettingsController.h"
#include "screens/ui/BackgroundColorPicker.h"
#include "screens/ui/SettingsWidgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using SettingsWidgets::fieldLabel;

namespace {

// The pixmap has 32 by 32 device pixels at ratio 2, so the painter works in 16 by 16 logical
// units. The square from 1 to 15 leaves room for the outline, whose outer edge lies at 0.5 and
// 15.5.
QIcon swatch(Argb color)
{
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    painter.setBrush(QColor::fromRgba(color));
    painter.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    return QIcon(pixmap);
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; }"));
    return label;
}

// Rounds to the nearest whole number, halves away from zero: 15.5 is shown as "16".
QString sizeText(double size) { return QString::number(std::lround(size)); }

} // namespace

QString AppearanceSection::buttonColorItemText(const QString &id)
{
    const ButtonColorOption &entry = buttonColorOptionById(id);
    return entry.label + QStringLiteral("  ") + colorToHex(entry.color);
}

AppearanceSection::AppearanceSection(SettingsController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("AppearanceSection"));
    FontSettingsService &fonts = m_controller.fonts();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Font family.
    column->addWidget(fieldLabel(QStringLiteral("字体"), this));
    column->addSpacing(4);
    m_font = new QComboBox(this);
    m_font->setObjectName(QStringLiteral("fontFamilyBox"));
    m_font->setAccessibleName(QStringLiteral("字体"));
    // The key is stored as item data, and the handler below sends that instead of the visible
    // label.
    for (const FontOption &option : fontOptions())
        m_font->addItem(option.label, option.key);
    column->addWidget(m_font);
    // activated comes only from the user's choice, not from setCurrentIndex, so followFont can
    // select an item without saving it again.
    connect(m_font, &QComboBox::activated, this, [this](int index) {
        guardUi(this, [&] {
            // A refused or failed change leaves the box on the new item, so followFont puts it
            // back on the stored font.
            if (!m_controller.setFontFamily(m_font->itemData(index).toString()))
                followFont();
        });
    });

    // Font size.
    column->addSpacing(16);
    m_sizeLabel = new QLabel(this);
    m_sizeLabel->setObjectName(QStringLiteral("fontSizeLabel"));
    column->addWidget(m_sizeLabel);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(8);
    m_size = new QSlider(Qt::Horizontal, this);
    m_size->setObjectName(QStringLiteral("fontSizeSlider"));
    m_size->setRange(minFontSize, maxFontSize);
    m_size->setSingleStep(1);
    m_size->setPageStep(1);
    m_size->setTickInterval(1);
    m_size->setTickPosition(QSlider::TicksBelow);
    sizeRow->addWidget(m_size, 1);
    m_sizeValue = new QLabel(this);
    m_sizeValue->setMinimumWidth(24);
    sizeRow->addWidget(m_sizeValue);
    column->addLayout(sizeRow);
    // valueChanged also fires when code moves the slider, which is why followFont blocks it there.
    // While the user drags, each new step is passed on at once.
    connect(m_size, &QSlider::valueChanged, this, [this](int value) {
        guardUi(this, [&] {
            if (!m_controller.setFontSize(value))
                followFont();
        });
    });
    m_preview = new QLabel(QStringLiteral("预览：笔记正文"), this);
    m_preview->setObjectName(QStringLiteral("fontPreview"));
    column->addWidget(m_preview);

    // Button colour.
    column->addSpacing(20);
    column->addWidget(heading(QStringLiteral("按钮颜色（重启后生效）"), this));
    column->addSpacing(8);
    column->addWidget(fieldLabel(QStringLiteral("按钮蓝色"), this));
    column->addSpacing(4);
    m_button = new QComboBox(this);
    m_button->setObjectName(QStringLiteral("buttonColorBox"));
    m_button->setAccessibleName(QStringLiteral("按钮蓝色"));
    // The width is based on 12 characters plus the icon instead of the longest entry, so a long
    // label doesn't widen the section.
    m_button->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_button->setMinimumContentsLength(12);
    for (const ButtonColorOption &option : buttonColorOptions())
        m_button->addItem(swatch(option.color), buttonColorItemText(option.id), option.id);
    column->addWidget(m_button);
    connect(m_button, &QComboBox::activated, this, [this](int index) {
        guardUi(this, [&] {
            // The box already shows the new colour at this point; after a failure it goes back to
            // the stored one.
            if (!m_controller.saveButtonColorSetting(m_button->itemData(index).toString()))
                followButtonColor();
        });
    });
    m_buttonNote = new QLabel(this);
    m_buttonNote->setObjectName(QStringLiteral("buttonRestartNote"));
    m_buttonNote->setWordWrap(true);
    column->addSpacing(8);
    column->addWidget(m_buttonNote);

    // Background colour.
    column->addSpacing(20);
    column->addWidget(heading(QStringLiteral("背景颜色（重启后生效）"), this));
    column->addSpacing(8);
    // The picker gets the saved colour and the one the program started with, because its restart
    // note compares the two.
    m_picker = new BackgroundColorPicker(fonts.backgroundColor.get(), fonts.startupBackgroundColor(),
                                         [this](Argb color) {
                                             guardUi(this, [&] {
                                                 // A failed save shows the saved colour again.
                                                 if (!m_controller.saveBackgroundColorSetting(color))
                                                     m_picker->reset(m_controller.fonts().backgroundColor.get());
                                             });
                                         },
                                         this);
    column->addWidget(m_picker);

    // Connected after the controls exist, since the follow methods write into them. The font
    // family and the size share one method because the preview depends on both.
    connect(&fonts.fontFamilyId, &ObservableSignal::changed, this, &AppearanceSection::followFont);
    connect(&fonts.fontSize, &ObservableSignal::changed, this, &AppearanceSection::followFont);
    connect(&fonts.buttonColorId, &ObservableSignal::changed, this, &AppearanceSection::followButtonColor);
    // A change of the saved colour also discards channel values in the picker that weren't saved.
    connect(&fonts.backgroundColor, &ObservableSignal::changed, this,
            [this] { m_picker->reset(m_controller.fonts().backgroundColor.get()); });
    // The signals report only later changes, so the first values have to be fetched here.
    followFont();
    followButtonColor();
}

// Brings the font box, slider, labels and preview in line with the stored settings. It reads
// everything anew, so it serves the start, a change signal and the return after a failed save
// alike.
void AppearanceSection::followFont()
{
    const FontSettingsService &fonts = m_controller.fonts();
    const FontOption &option = findFontOption(fonts.fontFamilyId.get());
    {
        const QSignalBlocker blocker(m_font);
        // findData gives -1 for a key that isn't in the box; the first item is then selected
        // instead of none.
        m_font->setCurrentIndex(std::max(0, m_font->findData(option.key)));
    }
    // A stored size outside the slider's range is shown at the nearest end.
    const double size = fonts.fontSize.get();
    // A stored 15.6 puts the slider at 16, and a stored 30 puts it at 24.
    const int shown = std::clamp(static_cast<int>(std::lround(size)), minFontSize, maxFontSize);
    {
        // Without the blocker, setValue would run the handler and store the clamped value: merely
        // showing a stored 30 would change it to 24.
        const QSignalBlocker blocker(m_size);
        m_size->setValue(shown);
    }
    // This label gives the stored size and the one beside the slider the slider's position, so for
    // a stored 30 they read 30 and 24.
    m_sizeLabel->setText(QStringLiteral("字号：") + sizeText(size));
    m_sizeValue->setText(QString::number(shown));
    QFont previewFont = m_preview->font();
    const std::optional<QString> family = resolveFontFamily(option);
    // An option that resolves to no family is previewed in the default family.
    previewFont.setFamily(family ? *family : QFont().defaultFamily());
    // The preview uses the stored size, not the clamped one. The lower bound of 1 is there because
    // Qt doesn't accept a pixel size of zero or less.
    previewFont.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    m_preview->setFont(previewFont);
    m_preview->setStyleSheet(QStringLiteral("QLabel { color: black; }"));
}

void AppearanceSection::followButtonColor()
{
    const FontSettingsService &fonts = m_controller.fonts();
    // The stored id goes through the option lookup, and so does the startup id below. The
    // comparison is therefore between two options of the palette, not between raw stored strings.
    const QString id = buttonColorOptionById(fonts.buttonColorId.get()).id;
    {
        const QSignalBlocker blocker(m_button);
        m_button->setCurrentIndex(std::max(0, m_button->findData(id)));
    }
    const QString startup = fonts.startupButtonColorId();
    const bool differs = id != buttonColorOptionById(startup).id;
    // The note is visible only while the saved colour differs from the one in use, so choosing the
    // startup colour again hides it.
    m_buttonNote->setVisible(differs);
    m_buttonNote->setText(differs ? QStringLiteral("已保存 ") + buttonColorOptionById(id).label
                                        + QStringLiteral("，当前界面仍为 ") + buttonColorOptionById(startup).label
                                        + QStringLiteral("，重启后生效。")
                                  : QString());
}
