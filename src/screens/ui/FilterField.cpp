/*
 * A styled QLineEdit that passes each text change to a callback, run inside guardUi.
 */
#include "screens/ui/FilterField.h"

#include "core/ui/AppStyle.h"
#include "core/ui/ErrorGuard.h"
#include "screens/ui/HomeIcons.h"

#include <QAction>

FilterField::FilterField(const QString &hint, std::function<void(const QString &)> onChanged, QWidget *parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("FilterField"));
    setPlaceholderText(hint);
    setClearButtonEnabled(true);
    setFixedHeight(fieldHeight);
    // Dense: less padding than the form fields.
    setStyleSheet(QStringLiteral("QLineEdit { padding: 4px 6px; } QLineEdit:focus { padding: 3px 5px; }"));
    // The icon is drawn in the theme colour current at construction.
    auto *icon = addAction(homeIcon(HomeGlyph::Search, currentAppTheme().onSurface), QLineEdit::LeadingPosition);
    icon->setObjectName(QStringLiteral("filterSearchIcon"));
    // Calling an empty std::function would throw, so without a callback nothing is connected and
    // the field still works as a plain entry.
    if (onChanged) {
        connect(this, &QLineEdit::textChanged, this, [this, onChanged](const QString &text) {
            guardUi(this, [&] { onChanged(text); });
        });
    }
}
