// SPDX-License-Identifier: GPL-3.0-or-later
// Cold start of the program into a slideshow: `tavrino --library <folder> --play <name>` with
// fresh home and XDG folders and a one-photo playlist of a 24 MP JPEG, from the process launch to
// the presentation of the first frame that shows the photo (the program reports when, with
// TAVRINO_REPORT_FIRST_FRAME), against feh's launch to exit showing the same file full screen, in
// the same run. Needs a display (run under xvfb-run). A first launch builds the library's index,
// as a user's first start would; the runs after it are timed.
#include "model/MediaItem.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/system/Clock.h"
#include "platform/system/Scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <optional>
#include <tuple>

using namespace Qt::StringLiterals;
using namespace tavrino;

namespace {

constexpr int runs = 5;
const QString playlistName = u"Kaltstart"_s;

QImage photo()
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, image.width(), image.height());
    gradient.setColorAt(0, QColor(30, 90, 160));
    gradient.setColorAt(1, QColor(220, 170, 60));
    painter.fillRect(image.rect(), gradient);
    for (int row = 0; row < image.height(); row += 200)
        painter.fillRect(0, row, image.width(), 40, QColor(255, 255, 255, 60));
    return image;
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

QProcessEnvironment freshEnvironment(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home);
    environment.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
    environment.insert(u"XDG_CACHE_HOME"_s, home + u"/cache"_s);
    environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
    environment.insert(u"XDG_RUNTIME_DIR"_s, home + u"/runtime"_s);
    environment.insert(u"TAVRINO_REPORT_FIRST_FRAME"_s, u"1"_s);
    // The program opens real windows on the display, as feh does.
    environment.remove(u"QT_QPA_PLATFORM"_s);
    return environment;
}

// The program's own report of its first photo frame, or none within the limit.
std::optional<double> tavrinoFirstFrameMs(const QProcessEnvironment &environment, const QString &library, int limitMs)
{
    QProcess app;
    app.setProcessEnvironment(environment);
    // Timed from the launch, as feh is: the program says on the same monotonic clock when its
    // frame with the photo was presented.
    const std::chrono::steady_clock::time_point launched = std::chrono::steady_clock::now();
    app.start(QStringLiteral(TAVRINO_APP_BINARY), {u"--library"_s, library, u"--play"_s, playlistName});
    QElapsedTimer waited;
    waited.start();
    QByteArray out;
    std::optional<double> result;
    const QByteArray key = "first-frame-monotonic-ns ";
    while (!result && app.state() != QProcess::NotRunning && waited.elapsed() < limitMs) {
        app.waitForReadyRead(100);
        out += app.readAllStandardOutput();
        const qsizetype at = out.indexOf(key);
        const qsizetype end = at < 0 ? -1 : out.indexOf('\n', at);
        if (end > at) {
            const std::chrono::nanoseconds presented(out.mid(at + key.size(), end - at - key.size()).toLongLong());
            result = std::chrono::duration<double, std::milli>(presented - launched.time_since_epoch()).count();
        }
    }
    app.terminate();
    if (!app.waitForFinished(10000)) {
        app.kill();
        app.waitForFinished();
    }
    return result;
}

std::optional<double> fehMs(const QString &path)
{
    QProcess feh;
    QElapsedTimer timer;
    timer.start();
    feh.start(u"feh"_s, {u"-F"_s, u"-Z"_s, u"--on-last-slide"_s, u"quit"_s, u"-D"_s, u"0.001"_s, path});
    if (!feh.waitForFinished(60000) || feh.exitStatus() != QProcess::NormalExit || feh.exitCode() != 0) {
        feh.kill();
        feh.waitForFinished();
        return std::nullopt;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        out << "skipped: the cold start needs a display; run it under xvfb-run\n";
        return 0;
    }
    QTemporaryDir work;
    const QString library = work.filePath(u"library"_s);
    QDir().mkpath(library);
    const QString file = QDir(library).filePath(u"photo.jpg"_s);
    if (!photo().save(file, "JPEG", 90)) {
        out << "could not write the photo\n";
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
    const QProcessEnvironment environment = freshEnvironment(home);
    // The first launch finds the photo while it builds the index; it is not timed.
    std::ignore = tavrinoFirstFrameMs(environment, library, 30000);

    QList<double> player;
    QList<double> feh;
    for (int run = 0; run < runs; ++run) {
        if (const std::optional<double> ms = tavrinoFirstFrameMs(environment, library, 30000))
            player << *ms;
        if (QStandardPaths::findExecutable(u"feh"_s).isEmpty())
            continue;
        if (const std::optional<double> ms = fehMs(file))
            feh << *ms;
    }
    if (player.isEmpty()) {
        out << "tavrino showed no photo\n";
        return 1;
    }
    out << QString::asprintf("tavrino launch to first photo frame, 24 MP JPEG: median %.1f ms over %d runs\n",
                             median(player), int(player.size()));
    if (feh.isEmpty()) {
        out << "no feh anchor: feh is missing or failed\n";
        return 0;
    }
    out << QString::asprintf("feh -F -Z launch to exit, same file: median %.1f ms; tavrino / feh %.2f\n", median(feh),
                             median(player) / median(feh));
    return 0;
}
