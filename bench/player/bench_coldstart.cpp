// SPDX-License-Identifier: GPL-3.0-or-later
// Cold start into a slideshow as the screen shows it: `tavrino --library <folder> --play <name>`
// against `feh -F -Z <photo>`, both showing the same camera-like 24 MP JPEG full screen. The
// benchmark starts its own X server (Xvfb, 1920 x 1080, no window manager) and session bus, and
// launches each program the same way, with the same fresh home and XDG folders, starting the clock
// just before the launch. It then reads the screen every millisecond at points spread over the
// photo, each compared with the photo's own colour there, until:
//   - first photo pixels visible: a point shows the photo, at least faintly (its colour lies on
//     the way from black to the photo's);
//   - photo fully shown: every point shows the photo's colour.
// A black, blank or partly drawn screen counts as neither. Launches alternate between the
// programs; a first launch of each is not timed (Tavrino's builds the library's index, as a
// user's first start would, and both leave their files in the page cache). Tavrino's own report
// of its first photo frame is printed beside, as a diagnostic only.
//
//     bench_coldstart [timed launches of each program]    (default 7)

#include "ChildProcess.h"
#include "ScreenSampler.h"
#include "media-writer/MediaWriter.h"
#include "model/MediaItem.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/system/Clock.h"
#include "platform/system/Scheduler.h"
#include "support/PrivateXServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::bench;

namespace {

using Moment = std::chrono::steady_clock::time_point;

const QString playlistName = u"Kaltstart"_s;
const QSize screenSize(1920, 1080);
constexpr int launchLimitMs = 30000;
// Each point is the mean of a square this wide, so the photo's grain and each program's scaling
// filter do not decide a match.
constexpr int patchSide = 4;
// How far a point's colour may be from the photo's, per channel.
constexpr double tolerance = 24.0;
constexpr int mostPoints = 12;

// Set by SIGINT or SIGTERM: the benchmark stops timing and ends what it started before it exits.
volatile std::sig_atomic_t interrupted = 0;

void interrupt(int)
{
    interrupted = 1;
}

struct SamplePoint
{
    QPoint at;
    MeanColour photo;
};

double largestChannel(const MeanColour &colour)
{
    return std::max({colour.red, colour.green, colour.blue});
}

bool near(const MeanColour &seen, const MeanColour &photo, double within)
{
    return std::abs(seen.red - photo.red) <= within && std::abs(seen.green - photo.green) <= within
        && std::abs(seen.blue - photo.blue) <= within;
}

// Whether `seen` is the photo's colour drawn over black at some opacity, off black by more than
// the tolerance: a photo fading in shows that way, a blank window or another picture does not.
bool faintly(const MeanColour &seen, const MeanColour &photo)
{
    const double length = photo.red * photo.red + photo.green * photo.green + photo.blue * photo.blue;
    const double opacity = (seen.red * photo.red + seen.green * photo.green + seen.blue * photo.blue) / length;
    const MeanColour along{opacity * photo.red, opacity * photo.green, opacity * photo.blue};
    return opacity * largestChannel(photo) > tolerance && near(seen, along, tolerance);
}

MeanColour meanOf(const QImage &image, QPoint at, int side)
{
    MeanColour sum;
    for (int y = at.y(); y < at.y() + side; ++y) {
        for (int x = at.x(); x < at.x() + side; ++x) {
            const QRgb pixel = image.pixel(x, y);
            sum.red += qRed(pixel);
            sum.green += qGreen(pixel);
            sum.blue += qBlue(pixel);
        }
    }
    const double count = double(side) * side;
    return {sum.red / count, sum.green / count, sum.blue / count};
}

// Points spread over the photo fitted into the screen, where its colour is clearly off black and
// stays the same a little way around: each program scales the photo with its own filter, and a
// slideshow may zoom it slowly (up to 15 %) and move it a few dozen pixels, so a point counts
// only where such a framing still shows the same colour there.
QList<SamplePoint> samplePoints(const QString &file)
{
    QImageReader reader(file);
    const QSize fitted = reader.size().scaled(screenSize, Qt::KeepAspectRatio);
    reader.setScaledSize(fitted);
    const QImage shown = reader.read().convertToFormat(QImage::Format_RGB32);
    if (shown.isNull())
        return {};
    const QPoint corner((screenSize.width() - fitted.width()) / 2, (screenSize.height() - fitted.height()) / 2);
    const QPointF centre(screenSize.width() / 2.0, screenSize.height() / 2.0);
    const QRect inside = shown.rect().adjusted(0, 0, -patchSide, -patchSide);
    QList<SamplePoint> points;
    constexpr int columns = 9;
    constexpr int rows = 5;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QPoint inPhoto(int(fitted.width() * (0.12 + 0.76 * column / (columns - 1))),
                                 int(fitted.height() * (0.12 + 0.76 * row / (rows - 1))));
            const MeanColour colour = meanOf(shown, inPhoto, patchSide);
            const QPointF fromCentre = QPointF(corner + inPhoto) - centre;
            const int reach = int(30 + 0.15 * std::hypot(fromCentre.x(), fromCentre.y()));
            bool steady = largestChannel(colour) >= 3 * tolerance;
            for (int direction = 0; direction < 8 && steady; ++direction) {
                const double angle = direction * M_PI / 4;
                const QPoint moved = inPhoto + QPoint(int(reach * std::cos(angle)), int(reach * std::sin(angle)));
                // A third of the tolerance is left to the programs' scaling.
                steady = inside.contains(moved) && near(meanOf(shown, moved, patchSide), colour, tolerance * 2 / 3);
            }
            if (steady)
                points << SamplePoint{corner + inPhoto, colour};
        }
    }
    const qsizetype step = (points.size() + mostPoints - 1) / mostPoints;
    QList<SamplePoint> spread;
    for (qsizetype index = 0; index < points.size(); index += std::max<qsizetype>(step, 1))
        spread << points[index];
    return spread;
}

struct Sight
{
    bool someVisible = false;
    bool allShown = true;
};

Sight look(const ScreenSampler &screen, const QList<SamplePoint> &points)
{
    Sight sight;
    for (const SamplePoint &point : points) {
        const std::optional<MeanColour> seen = screen.mean(point.at, patchSide);
        const bool shown = seen && near(*seen, point.photo, tolerance);
        sight.allShown = sight.allShown && shown;
        sight.someVisible = sight.someVisible || shown || (seen && faintly(*seen, point.photo));
    }
    return sight;
}

double msSince(Moment start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Waits until no point shows anything of the photo, as before a launch.
bool waitForBlankScreen(const ScreenSampler &screen, const QList<SamplePoint> &points)
{
    const Moment start = std::chrono::steady_clock::now();
    while (look(screen, points).someVisible) {
        if (msSince(start) > 5000)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct Program
{
    QString name;
    QString executable;
    QStringList arguments;
};

struct Launch
{
    std::optional<double> firstVisibleMs;
    std::optional<double> fullyShownMs;
    // Tavrino's report of its first photo frame, on the same clock; not part of the comparison.
    std::optional<double> reportedMs;
    // Whether the screen was blank again once the program had ended, as the next launch needs.
    bool cleared = true;
};

std::optional<double> reportedFirstFrameMs(const QString &outputFile, Moment launched)
{
    QFile output(outputFile);
    if (!output.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray key = "first-frame-monotonic-ns ";
    for (const QByteArray &line : output.readAll().split('\n')) {
        if (line.startsWith(key)) {
            const std::chrono::nanoseconds presented(line.mid(key.size()).toLongLong());
            return std::chrono::duration<double, std::milli>(presented - launched.time_since_epoch()).count();
        }
    }
    return std::nullopt;
}

// Launches the program and reads the screen every millisecond until it shows the photo in full or
// the limit passes; then ends the program and waits for the screen to be blank again.
Launch timeLaunch(const Program &program, const QProcessEnvironment &environment, const ScreenSampler &screen,
                  const QList<SamplePoint> &points, const QString &outputFile)
{
    Launch launch;
    ChildProcess child;
    QProcess &process = child.process();
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(outputFile);
    process.setStandardErrorFile(outputFile + u".err"_s);
    const Moment launched = std::chrono::steady_clock::now();
    process.start(program.executable, program.arguments);
    Moment next = launched;
    for (int poll = 1;; ++poll) {
        next = std::max(next + std::chrono::milliseconds(1), std::chrono::steady_clock::now());
        std::this_thread::sleep_until(next);
        const Sight sight = look(screen, points);
        const double ms = msSince(launched);
        if (sight.someVisible && !launch.firstVisibleMs)
            launch.firstVisibleMs = ms;
        if (sight.allShown) {
            launch.fullyShownMs = ms;
            break;
        }
        if (interrupted || ms > launchLimitMs
            || (poll % 50 == 0 && (process.waitForFinished(0) || process.state() == QProcess::NotRunning)))
            break;
    }
    child.stop();
    launch.reportedMs = reportedFirstFrameMs(outputFile, launched);
    launch.cleared = waitForBlankScreen(screen, points);
    return launch;
}

bool storePlaylist(const QString &storeFolder, const QString &identifier)
{
    ModelContainer::Options options;
    options.folder = storeFolder;
    StoreError error;
    std::unique_ptr<ModelContainer> container = ModelContainer::open(ModelSchema::schema(), options, error);
    if (!container)
        return false;
    ModelContext context(*container, Scheduler::system(), Clock::system());
    context.insert(new Playlist(playlistName, {new MediaItem(QUuid::createUuid(), identifier, MediaKind::photo, 0)}));
    return context.save().succeeded();
}

// Reads the first line a starting server prints, or an empty text if none comes within 10 s.
QString firstLine(QProcess &process)
{
    QByteArray printed;
    const Moment start = std::chrono::steady_clock::now();
    while (!printed.contains('\n') && msSince(start) < 10000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        printed += process.readAllStandardOutput();
    }
    return printed.contains('\n') ? QString::fromLocal8Bit(printed.left(printed.indexOf('\n'))).trimmed() : QString();
}

QProcessEnvironment freshEnvironment(const QString &home, const QString &display, const QString &bus)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home);
    environment.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
    environment.insert(u"XDG_CACHE_HOME"_s, home + u"/cache"_s);
    environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
    environment.insert(u"XDG_RUNTIME_DIR"_s, home + u"/runtime"_s);
    environment.insert(u"DISPLAY"_s, display);
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus);
    environment.insert(u"TAVRINO_REPORT_FIRST_FRAME"_s, u"1"_s);
    // Both programs open real windows on the benchmark's own server.
    environment.remove(u"QT_QPA_PLATFORM"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    return environment;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QString loadAverage()
{
    QFile file(u"/proc/loadavg"_s);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '))
                                          : u"unknown"_s;
}

struct Figures
{
    QList<double> firstVisible;
    QList<double> fullyShown;
    QList<double> reported;
    int failed = 0;

    void add(const Launch &launch)
    {
        if (!launch.fullyShownMs || !launch.firstVisibleMs) {
            ++failed;
            return;
        }
        firstVisible << *launch.firstVisibleMs;
        fullyShown << *launch.fullyShownMs;
        if (launch.reportedMs)
            reported << *launch.reportedMs;
    }
};

QString cell(const QList<double> &values)
{
    if (values.isEmpty())
        return u"-"_s;
    return QString::asprintf("%.0f (%.0f-%.0f)", median(values), *std::min_element(values.begin(), values.end()),
                             *std::max_element(values.begin(), values.end()));
}

QString ratio(const QList<double> &ours, const QList<double> &anchor)
{
    return ours.isEmpty() || anchor.isEmpty() ? u"-"_s : QString::asprintf("%.2f", median(ours) / median(anchor));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::signal(SIGINT, interrupt);
    std::signal(SIGTERM, interrupt);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments().mid(1);
    const int runs = arguments.isEmpty() ? 7 : std::max(arguments.first().toInt(), 1);
    for (const QString &needed : {u"Xvfb"_s, u"dbus-daemon"_s}) {
        if (QStandardPaths::findExecutable(needed).isEmpty()) {
            out << "skipped: " << needed << " is missing\n";
            return 0;
        }
    }
    const bool withFeh = !QStandardPaths::findExecutable(u"feh"_s).isEmpty();

    QTemporaryDir work;
    const QString library = work.filePath(u"library"_s);
    QDir().mkpath(library);
    const QString file = QDir(library).filePath(u"photo.jpg"_s);
    if (const media::WriteResult written = media::writeCameraLikeJpeg(file, QSize(6000, 4000)); !written) {
        out << "could not write the photo: " << written.error << "\n";
        return 1;
    }
    const QString home = work.filePath(u"home"_s);
    for (const QString &folder : {u"/data"_s, u"/cache"_s, u"/config"_s, u"/runtime"_s})
        QDir().mkpath(home + folder);
    QFile::setPermissions(home + u"/runtime"_s,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!storePlaylist(home + u"/data/Tavrino/Tavrino"_s, u"photo.jpg"_s)) {
        out << "could not write the store\n";
        return 1;
    }
    const QList<SamplePoint> points = samplePoints(file);
    if (points.size() < 4) {
        out << "the photo has too few plain areas to read the screen at\n";
        return 1;
    }

    // Declared before the screen is opened, so that the connection closes before the server ends.
    const test::PrivateXServer server(screenSize);
    const QString display = server.display();
    if (display.isEmpty()) {
        out << "Xvfb did not start\n";
        return 1;
    }
    ChildProcess bus;
    bus.process().start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address"_s});
    const QString busAddress = firstLine(bus.process());
    if (busAddress.isEmpty()) {
        out << "the session bus did not start\n";
        return 1;
    }
    const std::unique_ptr<ScreenSampler> screen = ScreenSampler::open(display);
    if (!screen || screen->size() != screenSize || !waitForBlankScreen(*screen, points)) {
        out << "the benchmark's X server cannot be read\n";
        return 1;
    }
    const QProcessEnvironment environment = freshEnvironment(home, display, busAddress);
    const Program tavrino{
        u"tavrino"_s, QStringLiteral(TAVRINO_APP_BINARY), {u"--library"_s, library, u"--play"_s, playlistName}};
    const Program feh{u"feh"_s, u"feh"_s, {u"-F"_s, u"-Z"_s, file}};
    bool cleared = true;
    const auto launch = [&](const Program &program, const QString &label) {
        const Launch timed = timeLaunch(program, environment, *screen, points,
                                        work.filePath(program.name + u"-"_s + label));
        cleared = cleared && timed.cleared;
        return timed;
    };

    const QString loadBefore = loadAverage();
    if (!launch(tavrino, u"first"_s).fullyShownMs) {
        out << "tavrino showed no photo\n";
        return 1;
    }
    if (withFeh)
        std::ignore = launch(feh, u"first"_s);
    Figures ours;
    Figures anchor;
    for (int run = 0; run < runs && cleared && !interrupted; ++run) {
        ours.add(launch(tavrino, QString::number(run)));
        if (withFeh && cleared)
            anchor.add(launch(feh, QString::number(run)));
    }
    if (interrupted) {
        out << "interrupted\n";
        return 1;
    }
    if (!cleared) {
        out << "the screen still showed the photo after a program had ended\n";
        return 1;
    }

    out << QString::asprintf(
        "cold start on screen, camera-like 24 MP JPEG, %dx%d Xvfb without a window manager, %d points "
        "read every 1 ms, %d launches of each alternating; load average before %s, after %s\n",
        screenSize.width(), screenSize.height(), int(points.size()), runs, qPrintable(loadBefore),
        qPrintable(loadAverage()));
    out << "ms from launch, median (min-max)   tavrino            feh                tavrino / feh\n";
    out << QString::asprintf("first photo pixels visible         %-18s %-18s %s\n", qPrintable(cell(ours.firstVisible)),
                             qPrintable(cell(anchor.firstVisible)),
                             qPrintable(ratio(ours.firstVisible, anchor.firstVisible)));
    out << QString::asprintf("photo fully shown                  %-18s %-18s %s\n", qPrintable(cell(ours.fullyShown)),
                             qPrintable(cell(anchor.fullyShown)),
                             qPrintable(ratio(ours.fullyShown, anchor.fullyShown)));
    out << QString::asprintf("launches that showed no photo within %d s: tavrino %d, feh %d%s\n", launchLimitMs / 1000,
                             ours.failed, anchor.failed, withFeh ? "" : " (feh is missing)");
    out << "diagnostic, not the comparison: tavrino's own report of its first photo frame, median "
        << cell(ours.reported) << " ms\n";
    return ours.firstVisible.isEmpty() ? 1 : 0;
}
