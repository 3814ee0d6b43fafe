// The display converter: the setup window opens at start; "Fullscreen"
// shows the scoreboard on the display window.

#include "program.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OxelPCD"));

    oxel::Program program;
    program.show();
    return QApplication::exec();
}
