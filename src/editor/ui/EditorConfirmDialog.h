#pragma once

#include "core/UnsavedCloseChoice.h"
#include "core/ui/AppStyle.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QWidget>

// The editor's questions as app dialogs: a title, a message and a row of buttons at the right;
// the future gives the chosen button's answer, or the dismissed answer when the barrier or
// Escape closes the dialog.
class EditorConfirmDialog : public QWidget
{
    Q_OBJECT
public:
    struct Button
    {
        QString label;
        ButtonLook look = ButtonLook::Text;
        int answer = 0;
    };

    EditorConfirmDialog(const QString &title, const QString &message, const QList<Button> &buttons,
                        QWidget *parent = nullptr);

    // Shows the question over the window of over.
    static QFuture<int> ask(QWidget *over, const QString &title, const QString &message, const QList<Button> &buttons,
                            int dismissed);
    // "取消" and "确定" (filled); true for "确定".
    static QFuture<bool> confirm(QWidget *over, const QString &title, const QString &message);
    // The note could not be saved as the window closes: "取消" keeps the window open,
    // "放弃更改并关闭" closes without the changes, "重试" (filled) saves again.
    static QFuture<UnsavedCloseChoice> askUnsavedClose(QWidget *over, const QString &message);
};
