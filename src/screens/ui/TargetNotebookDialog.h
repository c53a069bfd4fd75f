#pragma once

#include "screens/ui/FormDialog.h"

#include <QFuture>
#include <QString>

#include <optional>

class HomeController;
class QVBoxLayout;

// The notebook picker of shared content ("选择目标笔记本"): one row per notebook of the home
// list (kept in step with it), a tap on a row closes with its id; "取消" closes with none.
class TargetNotebookDialog : public FormDialog
{
    Q_OBJECT
public:
    explicit TargetNotebookDialog(HomeController &home, QWidget *parent = nullptr);

    // Shows the dialog modally over the window of parent; a tap outside does not close it.
    static QFuture<std::optional<QString>> choose(QWidget *parent, HomeController &home);

private:
    void rebuild();

    HomeController &m_home;
    QVBoxLayout *m_rows = nullptr;
};
