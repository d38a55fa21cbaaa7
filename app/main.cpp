// Program entry of Corvane3.
//
// The login dialog and the main window are not built yet; until they are, the program lays out
// its environment (program directory as current directory) and says what is missing.
#include "app/LogCategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Every "../X" path of the program resolves from its own directory (the log folder too).
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    InstallLogForwarding();
    QTextStream out(stdout);
    out << "Corvane3: the runnable tree is laid out in " << QDir(QStringLiteral("..")).absolutePath() << "\n"
        << "The login dialog and the main window are not built yet; nothing to show.\n";
    return 0;
}
