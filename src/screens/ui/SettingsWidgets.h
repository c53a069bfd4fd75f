#pragma once

#include "core/ui/AppStyle.h"

#include <QColor>
#include <QIcon>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

// Small pieces the settings sections build from.
namespace SettingsWidgets {

// "rgba(r, g, b, a)" for style sheets.
QString cssColor(const QColor &color);
// The caption above a field.
QLabel *fieldLabel(const QString &text, QWidget *parent);
// A push button of the look that does not become the default button of a dialog.
QPushButton *button(QWidget *parent, const QString &text, ButtonLook look, const QIcon &icon, const char *objectName);
// Line glyphs of the sync fields, sharp at any device pixel ratio.
QIcon serverGlyph(const QColor &color);
QIcon lockGlyph(const QColor &color);
// The bar at the top of a page: a back button (objectName "backButton") and the title.
QWidget *appBar(QWidget *parent, const QString &title, std::function<void()> onBack);

} // namespace SettingsWidgets
