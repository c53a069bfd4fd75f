#pragma once

#include "core/ui/AppTheme.h"

#include <QObject>
#include <QPalette>
#include <QString>

#include <functional>

class QAbstractButton;
class QWidget;

// The palette and the one stylesheet generated from the theme.
QPalette appPalette(const AppTheme &theme);
QString appStyleSheet(const AppTheme &theme);

// Makes the theme current: application palette, font, stylesheet; then notifies the watchers.
void applyAppTheme(const AppTheme &theme);
// The theme last applied (the theme of the default settings before the first one).
const AppTheme &currentAppTheme();

// Runs the action with the current theme now and after every applyAppTheme while context lives.
void watchAppTheme(QObject *context, std::function<void(const AppTheme &)> action);

// Change notice of the current theme.
class AppThemeNotifier : public QObject
{
    Q_OBJECT
public:
    static AppThemeNotifier &instance();

Q_SIGNALS:
    void changed();
};

// The button looks of the stylesheet (an unmarked push button has the outlined look); a chip is a
// checkable selectable label.
enum class ButtonLook { Filled, Outlined, Text, Chip };
void setButtonLook(QAbstractButton *button, ButtonLook look);

// Marks a widget as an app bar (bar background, title-large titles) for the stylesheet.
void markAsBar(QWidget *widget);
