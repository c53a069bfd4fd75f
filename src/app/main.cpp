#include <QApplication>
#include <QLabel>
#include <QScreen>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelvo Notes"));
    QLabel root(QStringLiteral("Zelvo Notes"));
    root.setWindowTitle(QStringLiteral("Zelvo Notes"));
    root.resize(1280, 800);
    root.show();
    return app.exec();
}
