// Kestrel Tester: the frame window. Session windows, menus and the settings file join it
// as they are built; for now it shows the empty frame.
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("Kestrel Tester"));
    frame.setCentralWidget(new QMdiArea(&frame));
    frame.setGeometry(100, 100, 720, 490);
    frame.show();
    return app.exec();
}
