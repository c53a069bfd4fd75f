#pragma once

#include "editor/AttachmentPorts.h"
#include "editor/AttachmentRules.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class DatabaseService;
class EditorController;
class StorageService;

// The editor's image and attachment commands: picked and pasted files are stored under their
// content-addressed attachment path, recorded in the resources table and linked at the caret as
// one undo step, then the note is saved. Runs on the UI thread; reading, re-encoding, hashing
// and writing the files run on pool threads. The returned futures always finish without an exception: true when links were
// inserted (pasteText: when text was inserted).
class AttachmentInserter : public QObject
{
    Q_OBJECT

public:
    using Toast = std::function<void(const QString &title, const QString &message)>;

    struct Ports
    {
        AttachmentPicker *picker = nullptr;
        AttachmentClipboard *clipboard = nullptr;
        AttachmentMethodChannel *channel = nullptr;  // Android only
        AttachmentDialogs dialogs;
        Toast toast;
    };

    AttachmentInserter(EditorController &editor, StorageService &storage, DatabaseService &database, Ports ports,
                       QObject *parent = nullptr);
    ~AttachmentInserter() override;

    // The open note's creation time in local time; now when no note is open or it has none.
    QDateTime attachmentDate() const;

    // Toolbar "图片": always image links.
    QFuture<bool> insertImages();
    // Toolbar "附件": always plain links.
    QFuture<bool> insertAttachments();
    // Toolbar "粘贴" and the paste key: clipboard image, else files, else text.
    QFuture<bool> paste();
    QFuture<bool> pasteClipboardImage(QByteArray bytes);
    QFuture<bool> pasteFiles(QStringList paths);
    bool pasteText();

    // The Android channel on Android, else the clipboard; none on any failure.
    std::optional<QByteArray> readClipboardImage();
    QStringList readClipboardFiles();

private:
    struct Batch;

    QFuture<bool> runPicked(bool images);
    // Stores, records and links the batch's files one by one, then saves the note.
    QFuture<bool> insertBatch(Batch batch);
    void showProgress(Batch &batch);
    void hideProgress(Batch &batch);
    // Inserts the links as one edit and saves the note.
    QFuture<void> insertLinks(QString links);
    void toast(const QString &title, const QString &message) const;

    EditorController &m_editor;
    StorageService &m_storage;
    DatabaseService &m_database;
    Ports m_ports;
};
