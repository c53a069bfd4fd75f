/*
 * Loads Qt's simplified Chinese texts and installs them on the application, leaving either an
 * installed translator or none.
 */
#include "core/ui/ToolkitTranslations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QTranslator>

QTranslator *installToolkitTranslations(QCoreApplication &app, const QString &directory)
{
    const QString dir = directory.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : directory;
    auto *translator = new QTranslator(&app);
    // Installing is tried only after a successful load; a failure of either is logged and gives
    // null.
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), dir) || !QCoreApplication::installTranslator(translator)) {
        qInfo().noquote() << QStringLiteral("No toolkit translation in ") + dir;
        delete translator;
        return nullptr;
    }
    return translator;
}
