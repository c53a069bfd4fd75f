#pragma once

#include <QString>

class QCoreApplication;
class QTranslator;

// The toolkit's own texts (folder dialog, text field menus, standard buttons) in simplified
// Chinese, like the rest of the app. The translation file comes with the system's Qt; without
// it those texts stay in English. Returns the installed translator (owned by the application),
// or null.
QTranslator *installToolkitTranslations(QCoreApplication &app, const QString &directory = {});
