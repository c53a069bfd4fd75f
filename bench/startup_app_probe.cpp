// The app's own main, ending as soon as the home list has painted rows, so that the process's
// wall time is launch to list painted (bench/startup_compare.sh). The storage root is the one
// the desktop program finds (the documents folder under HOME).
//
//   startup_app_probe

#include "screens/ui/NoteListModel.h"
#include "screens/ui/NoteListView.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>

#define main zelvoAppMain
#include "../src/app/main.cpp"
#undef main

namespace {

class ListPaintedExit : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto *view = qobject_cast<NoteListView *>(watched->parent());
        if (view && watched == view->viewport() && view->noteModel()->rowCount() > 0)
            QTimer::singleShot(0, [] { std::_Exit(0); });
        return false;
    }
};

// Runs as the application is constructed, before main builds anything on it.
void installListPaintedExit()
{
    static ListPaintedExit filter;
    QCoreApplication::instance()->installEventFilter(&filter);
}
Q_COREAPP_STARTUP_FUNCTION(installListPaintedExit)

} // namespace

int main(int argc, char **argv)
{
    return zelvoAppMain(argc, argv);
}
