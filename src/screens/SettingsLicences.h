#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A library the application is built with and its licence text (its Debian copyright file,
// embedded when the application was built).
struct LicenceEntry
{
    QString name;
    QString package;
    QStringList licences;  // the licence names the text declares, in order, without repeats
    QString text;
};

// Every library of the build, in the order the build lists them.
QList<LicenceEntry> builtLicences();

// The licence names of a copyright file in the machine-readable Debian format: the values of
// its "License:" fields, in order, without repeats.
QStringList licenceNamesOf(const QString &copyrightText);
