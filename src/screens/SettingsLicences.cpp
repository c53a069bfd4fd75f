/*
 * Lists the libraries of the build from an embedded tab-separated index. builtLicences registers
 * the resource, splits the index into rows, loads the text each row points to and lets
 * licenceNamesOf pick the licence names out of it.
 */
#include "screens/SettingsLicences.h"

#include <QFile>

namespace {

// A file that can't be opened gives an empty string, so without a readable index the list of
// entries is empty.
QString readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// The resource lives in a static library: it is registered before its first use.
static void initLicenceResources()
{
    Q_INIT_RESOURCE(licences);
}

QStringList licenceNamesOf(const QString &copyrightText)
{
    QStringList names;
    for (QStringView line : QStringView(copyrightText).split(u'\n')) {
        if (!line.startsWith(u"License:"))
            continue;
        const QString name = line.mid(8).trimmed().toString();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

QList<LicenceEntry> builtLicences()
{
    initLicenceResources();
    QList<LicenceEntry> entries;
    const QString index = readResource(QStringLiteral(":/zelvo/licences/index.tsv"));
    for (QStringView line : QStringView(index).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(u'\t');
        // indexOf gives -1 for a row without a tab and 0 for one with an empty name; both are
        // skipped.
        if (tab <= 0)
            continue;
        LicenceEntry entry;
        entry.name = line.left(tab).toString();
        entry.package = line.mid(tab + 1).trimmed().toString();
        entry.text = readResource(QStringLiteral(":/zelvo/licences/") + entry.package);
        entry.licences = licenceNamesOf(entry.text);
        entries.append(entry);
    }
    return entries;
}
