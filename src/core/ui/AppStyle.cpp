#include "core/ui/AppStyle.h"

#include "core/FontSettingsService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStyle>
#include <QWidget>

#include <cmath>

namespace {

QString css(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString pt(double px)
{
    return QString::number(px * 0.75, 'f', 2) + QStringLiteral("pt");
}

AppTheme &storedTheme()
{
    static AppTheme theme = buildAppTheme(QColor::fromRgba(defaultBackgroundColor), QString::fromLatin1(builtinFontFamily),
                                          16, QColor::fromRgba(0xFF084298u));
    return theme;
}

} // namespace

QPalette appPalette(const AppTheme &t)
{
    QPalette p;
    const QColor black = t.onSurface;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? t.disabledOnSurface : black;
        p.setColor(group, QPalette::Window, t.background);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, t.background);
        p.setColor(group, QPalette::AlternateBase, t.subtle);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::PlaceholderText, black);
        p.setColor(group, QPalette::Button, t.subtle);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, t.primaryTint);
        p.setColor(group, QPalette::HighlightedText, text);
        p.setColor(group, QPalette::Link, t.primary);
        p.setColor(group, QPalette::LinkVisited, t.primary);
        p.setColor(group, QPalette::ToolTipBase, t.background);
        p.setColor(group, QPalette::ToolTipText, black);
        p.setColor(group, QPalette::Light, Qt::white);
        p.setColor(group, QPalette::Midlight, t.subtle);
        p.setColor(group, QPalette::Mid, t.outline);
        p.setColor(group, QPalette::Dark, t.outline);
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 60));
    }
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, t.disabledOnSurface);
    return p;
}

QString appStyleSheet(const AppTheme &t)
{
    const QString P = css(t.primary);
    const QString B = css(t.background);
    const QString B6 = css(t.subtle);
    const QString B18 = css(t.outline);
    const QString B20 = css(t.bar);
    const QString P14 = css(t.primaryTint);
    const QString black = css(t.onSurface);
    const QString white = css(t.onPrimary);
    const QString disabled = css(t.disabledOnSurface);
    const QString body = pt(t.style(TextRole::BodyMedium).size);
    const QString titleLarge = pt(t.style(TextRole::TitleLarge).size);
    // Minimum sizes are 64 x 40 over padding and border; the density takes 4 px per step.
    const int minH = 40 + 4 * t.density.vertical;
    const int minW = 64 + 4 * t.density.horizontal;
    const auto content = [](int total, int padding, int border) { return QString::number(std::max(0, total - 2 * padding - 2 * border)); };

    QString s;
    s += QStringLiteral("QMainWindow, QDialog, QStackedWidget { background: %1; }\n").arg(B);

    // Buttons: outlined (also the unmarked push button), filled and text looks.
    s += QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %1; border-radius: 8px;"
                        " padding: 8px 14px; min-width: %2px; min-height: %3px; }\n")
             .arg(P, content(minW, 14, 1), content(minH, 8, 1));
    s += QStringLiteral("QPushButton:hover { background: %1; }\n").arg(P14);
    s += QStringLiteral("QPushButton:disabled { color: %1; border-color: %1; }\n").arg(disabled);
    s += QStringLiteral("QPushButton[look=\"filled\"] { color: %1; background: %2; border: none;"
                        " padding: 8px 14px; min-width: %3px; min-height: %4px; }\n")
             .arg(white, P, content(minW, 14, 0), content(minH, 8, 0));
    s += QStringLiteral("QPushButton[look=\"filled\"]:hover { background: %1; }\n").arg(css(darkenColor(t.primary, 0.12)));
    s += QStringLiteral("QPushButton[look=\"filled\"]:pressed { background: %1; }\n").arg(css(darkenColor(t.primary, 0.2)));
    s += QStringLiteral("QPushButton[look=\"filled\"]:disabled { color: %1; background: %2; }\n")
             .arg(disabled, css(QColor(0, 0, 0, 31)));
    s += QStringLiteral("QPushButton[look=\"text\"] { color: %1; background: transparent; border: none;"
                        " padding: 8px 12px; min-width: %2px; min-height: %3px; }\n")
             .arg(P, content(minW, 12, 0), content(minH, 8, 0));
    s += QStringLiteral("QPushButton[look=\"text\"]:disabled { color: %1; }\n").arg(disabled);

    // Selectable labels.
    s += QStringLiteral("QPushButton[look=\"chip\"] { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                        " padding: 4px 10px; min-width: 0px; min-height: 0px; qproperty-iconSize: 18px; }\n")
             .arg(black, B6, B18);
    s += QStringLiteral("QPushButton[look=\"chip\"]:checked { background: %1; }\n").arg(P14);

    // Icon buttons.
    s += QStringLiteral("QToolButton { color: %1; background: transparent; border: none; border-radius: 8px; padding: 4px; }\n").arg(black);
    s += QStringLiteral("QToolButton:hover { background: %1; }\n").arg(B6);
    s += QStringLiteral("QToolButton:pressed, QToolButton:checked { background: %1; }\n").arg(P14);

    // Filled text fields.
    const QString fields = QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox");
    s += QStringLiteral("%1 { color: %2; background: %3; border: 1px solid %4; border-radius: 8px; padding: 12px;"
                        " selection-background-color: %5; selection-color: %2; }\n")
             .arg(fields, black, B, B18, P14);
    s += QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,"
                        " QComboBox:focus { border: 2px solid %1; padding: 11px; }\n")
             .arg(P);
    s += QStringLiteral("QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled { color: %1; }\n").arg(disabled);
    s += QStringLiteral("QLabel[fieldLabel=\"true\"] { color: %1; font-size: %2; }\n").arg(black, body);

    // Pop-up lists. A drop-down opens below its box, as tall as its rows (up to its limit): the
    // style's own pop-up over the box leaves out the list's padding and cuts the last row.
    s += QStringLiteral("QComboBox { combobox-popup: 0; }\n");
    s += QStringLiteral("QMenu, QComboBox QAbstractItemView { color: %1; background: %2; border: 1px solid %3;"
                        " border-radius: 10px; padding: 4px 0px; font-size: %4; }\n")
             .arg(black, B, B18, body);
    s += QStringLiteral("QMenu::item { padding: 8px 16px; background: transparent; }\n");
    s += QStringLiteral("QMenu::item:selected { background: %1; }\n").arg(P14);
    s += QStringLiteral("QMenu::item:disabled { color: %1; }\n").arg(disabled);
    s += QStringLiteral("QMenu::separator { height: 1px; background: %1; margin: 4px 0px; }\n").arg(B18);

    // Bars.
    s += QStringLiteral("QMenuBar, QToolBar, QStatusBar, QWidget[bar=\"true\"] { color: %1; background: %2; border: none; }\n")
             .arg(black, B20);
    s += QStringLiteral("QWidget[bar=\"true\"] QLabel[barTitle=\"true\"] { color: %1; font-size: %2; }\n").arg(black, titleLarge);

    // List rows.
    s += QStringLiteral("QListView, QTreeView, QTableView { color: %1; background: %2; border: none;"
                        " selection-background-color: %3; selection-color: %1; }\n")
             .arg(black, B, P14);
    s += QStringLiteral("QListView::item:selected, QTreeView::item:selected, QTableView::item:selected { background: %1; color: %2; }\n")
             .arg(P14, black);
    s += QStringLiteral("QHeaderView::section { color: %1; background: %2; border: none; border-bottom: 1px solid %3; padding: 4px; }\n")
             .arg(black, B6, B18);

    // Dividers and splitters.
    s += QStringLiteral("QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"], QFrame[frameShape=\"HLine\"],"
                        " QFrame[frameShape=\"VLine\"] { color: %1; background: %1; border: none; max-height: 1px; }\n").arg(B18);
    s += QStringLiteral("QFrame[frameShape=\"5\"], QFrame[frameShape=\"VLine\"] { max-height: 16777215px; max-width: 1px; }\n");
    s += QStringLiteral("QSplitter::handle { background: %1; }\n").arg(B18);

    s += QStringLiteral("QToolTip { color: %1; background: %2; border: 1px solid %3; padding: 4px; }\n").arg(black, B, B18);
    s += QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 0px; }\n");
    s += QStringLiteral("QScrollBar:horizontal { background: transparent; height: 10px; margin: 0px; }\n");
    s += QStringLiteral("QScrollBar::handle { background: %1; border-radius: 4px; min-height: 24px; min-width: 24px; margin: 1px; }\n").arg(B18);
    s += QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }\n");
    s += QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n");

    // Shared pieces with painted parts of their own. The dialog's and the toast's translucent
    // colours are laid over the window's background as a backdrop, so that what lies under them
    // (a note's text, the app bar's title) never shows through their own text.
    s += QStringLiteral("#DraggableDialog { background: %1; border: 1px solid %2; border-radius: 10px; }\n")
             .arg(css(blendOver(t.dialogBackground, t.background)), B18);
    s += QStringLiteral("#DraggableDialog QLabel { color: %1; background: transparent; }\n").arg(black);
    s += QStringLiteral("#DraggableDialog QLabel[dialogTitle=\"true\"] { font-size: %1; }\n").arg(pt(t.style(TextRole::HeadlineSmall).size));
    const QColor toastFill = blendOver(QColor(0x9E, 0x9E, 0x9E, 51), t.background); // 20 % grey
    s += QStringLiteral("#showToast { background: %1; border: 1px solid %2; border-radius: 12px; }\n")
             .arg(css(toastFill), B18);
    s += QStringLiteral("#showToast QLabel { color: %1; background: transparent; }\n").arg(black);
    return s;
}

AppThemeNotifier &AppThemeNotifier::instance()
{
    static AppThemeNotifier notifier;
    return notifier;
}

const AppTheme &currentAppTheme()
{
    return storedTheme();
}

void applyAppTheme(const AppTheme &theme)
{
    storedTheme() = theme;
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QApplication::setPalette(appPalette(theme));
        QApplication::setFont(appFont(theme.style(TextRole::BodyMedium)));
        app->setStyleSheet(appStyleSheet(theme));
    }
    Q_EMIT AppThemeNotifier::instance().changed();
}

void watchAppTheme(QObject *context, std::function<void(const AppTheme &)> action)
{
    action(currentAppTheme());
    QObject::connect(&AppThemeNotifier::instance(), &AppThemeNotifier::changed, context,
                     [action = std::move(action)] { action(currentAppTheme()); });
}

void setButtonLook(QAbstractButton *button, ButtonLook look)
{
    const char *value = "outlined";
    switch (look) {
    case ButtonLook::Filled: value = "filled"; break;
    case ButtonLook::Outlined: value = "outlined"; break;
    case ButtonLook::Text: value = "text"; break;
    case ButtonLook::Chip: value = "chip"; break;
    }
    button->setProperty("look", QString::fromLatin1(value));
    button->style()->unpolish(button);
    button->style()->polish(button);
}

void markAsBar(QWidget *widget)
{
    widget->setProperty("bar", true);
    widget->setAttribute(Qt::WA_StyledBackground, true);
}
