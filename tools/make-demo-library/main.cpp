// SPDX-License-Identifier: GPL-3.0-or-later
// make-demo-library <folder>: writes the demo library of real photos and clips into <folder>.

#include "make-demo-library/DemoLibraryPlan.h"
#include "make-demo-library/DemoLibraryWriter.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>

// Takes one folder argument, builds the plan and hands both to the writer, which fills the folder.
// The platform choice comes first because QGuiApplication reads it while it is being constructed.
// The exit code is 0 for success, 1 when the report carries an error and 2 for a wrong number of
// arguments.
int main(int argc, char **argv)
{
    // Drawing text into the pictures needs a GUI application, but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("make-demo-library"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Schreibt eine Demo-Fotobibliothek aus echten Fotos und Videos."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("ordner"), QStringLiteral("Zielordner der Demo-Bibliothek"));
    // Prints the help text or an unknown-option error and ends the process itself, so the lines
    // below run only with accepted options.
    parser.process(app);
    QTextStream err(stderr);
    if (parser.positionalArguments().size() != 1) {
        err << QStringLiteral("Aufruf: make-demo-library <ordner>\n");
        return 2;
    }

    const tavrino::demo::DemoLibraryPlan plan;
    const auto report = tavrino::demo::DemoLibraryWriter::write(plan, parser.positionalArguments().constFirst());
    if (!report.error.isEmpty()) {
        err << QStringLiteral("Die Demo-Bibliothek konnte nicht geschrieben werden: ") << report.error << '\n';
        return 1;
    }
    // A run that finds every file in place prints nothing.
    if (report.written > 0) {
        QTextStream(stdout) << QStringLiteral("Demo-Bibliothek: %1 Dateien geschrieben, %2 schon vorhanden\n")
                                   .arg(report.written)
                                   .arg(report.present);
    }
    return 0;
}
