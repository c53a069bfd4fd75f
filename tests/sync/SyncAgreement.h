#pragma once

#include "SyncRunFixture.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// What a user sees of one store or of the server: notes, notebooks, tags and the links between
// notes and tags whose note and tag both exist. The default notebook and the conflict tag are
// the device's own and left out.
struct SyncImage
{
    QMap<QString, QString> notes;     // id -> title, notebook and content in one text
    QMap<QString, QString> notebooks; // id -> title
    QMap<QString, QString> tags;      // id -> name
    QSet<QString> links;              // "note id|tag id"

    static SyncImage ofDevice(SyncDevice &d);
    static SyncImage ofServer(const SyncPeer &peer);
    // One line per difference, "" when the two agree.
    static QString differences(const SyncImage &a, const SyncImage &b);
};

// What the device still means to send or fetch, apart from notes in conflict and their links to
// the conflict tag; one line per item, empty when nothing is left.
QStringList pendingOf(SyncDevice &d);
// Notes filed into a notebook the device does not have.
QStringList homelessNotesOf(SyncDevice &d);
// Saves every note in conflict as it stands, without the conflict tag (as a user resolving it).
int resolveConflicts(SyncDevice &d);
// Every device syncs, in turn, the given number of rounds; false when a run failed.
bool syncInTurn(const std::vector<SyncDevice *> &devices, int rounds);
// "" when every device and the server hold the same; else what differs, and what is pending.
QString disagreement(const std::vector<SyncDevice *> &devices, const SyncPeer &peer);
