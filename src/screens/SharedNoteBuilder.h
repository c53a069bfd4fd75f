#pragma once

#include "core/SharedMedia.h"
#include "store/Records.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class DatabaseService;
class StorageService;

// The title of a shared note: "分享的笔记" when no line qualifies.
inline const QString kSharedNoteDefaultTitle = QStringLiteral("分享的笔记");
inline constexpr int kSharedTitleCodePoints = 50;

// Told about a shared file that is too large to store (its base name and size in bytes).
using OversizedShare = std::function<void(const QString &name, qint64 size)>;

// A new, unsaved note in the notebook from shared items, in order: texts and links as they are,
// files copied into the attachment directory, recorded as attachment rows and linked (image
// links for image extensions), each followed by a blank line. Missing files are skipped, files
// over the attachment size limit too (after telling onOversized). None when nothing is left.
QFuture<std::optional<Note>> buildSharedNote(StorageService &storage, DatabaseService &database, QString notebookId,
                                             QList<SharedItem> items, OversizedShare onOversized = {});

// The first line of the content that, trimmed, is not empty and starts neither with "![" nor
// with "[", trimmed and cut to its first 50 code points; "分享的笔记" when there is none.
QString sharedNoteTitle(const QString &content);
