// SPDX-License-Identifier: GPL-3.0-or-later
#include "make-demo-library/DemoLibraryPlan.h"

#include "media-writer/MediaWriter.h"

#include <QTimeZone>

namespace tavrino::demo {

namespace {

using media::ClipTags;
using media::GeoPosition;
using media::HeicTags;
using media::JpegTags;

// Default size for photos. These are the stored pixels, so an orientation tag can still turn the
// picture when it is shown.
const QSize photoSize(1200, 900);
const QSize portraitSize(900, 1200);

// Each position is latitude, longitude and altitude, with north and east positive.
const GeoPosition berlin{52.5200, 13.4050, 34};
const GeoPosition hamburg{53.5511, 9.9937, 6};
const GeoPosition munich{48.1374, 11.5755, 519};
const GeoPosition vienna{48.2082, 16.3738, 190};
const GeoPosition rome{41.9028, 12.4964, 21};
const GeoPosition paris{48.8566, 2.3522, 35};
const GeoPosition zugspitze{47.4211, 10.9853, 2962};

// Europe/Berlin wall-clock times; the offset written next to them follows the zone's rules.
QDateTime local(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone("Europe/Berlin"));
}

// Common base for the photos; callers change single fields on the returned copy. The offset is
// derived from the time itself, in minutes: 3600 seconds in winter give 60, and 7200 in summer
// give 120. Orientation and rating stay unset.
JpegTags camera(const QDateTime &taken, std::optional<GeoPosition> where = std::nullopt)
{
    JpegTags tags;
    tags.dateTimeOriginal = taken;
    tags.offsetTimeOriginalMinutes = taken.offsetFromUtc() / 60;
    tags.subSecTimeOriginal = QStringLiteral("000");
    tags.dateTime = taken;
    tags.gps = where;
    tags.make = QStringLiteral("Apple");
    tags.model = QStringLiteral("iPhone 12");
    tags.lensModel = QStringLiteral("iPhone 12 back dual wide camera 4.2mm f/1.6");
    return tags;
}

// Works on its own copy, so the tags passed in keep their rating and can be used again.
JpegTags favourite(JpegTags tags)
{
    tags.rating = 5;
    return tags;
}

// Every file is labelled with its own name: it is written under a temporary one.
class Builder
{
public:
    // Keeps a reference, so the list must outlive the builder. The stored functions copy what they
    // need and do not use the builder, which may be gone when they run.
    explicit Builder(QList<DemoFile> &files) : m_files(files) {}

    void photo(const QString &path, JpegTags tags, QSize size = photoSize)
    {
        // The label has to be set before the lambda is created, because the lambda copies the tags
        // as they are at that moment.
        tags.label = label(path);
        m_files.append({path, [=](const QString &target) { return media::writeJpeg(target, size, tags); }});
    }
    void heic(const QString &path, HeicTags tags, QSize size = photoSize)
    {
        tags.label = label(path);
        m_files.append({path, [=](const QString &target) { return media::writeHeic(target, size, tags); }});
    }
    void clip(const QString &path, double seconds, QSize size, ClipTags tags)
    {
        tags.label = label(path);
        m_files.append({path, [=](const QString &target) { return media::writeClip(target, seconds, size, tags); }});
    }
    void motionPhoto(const QString &path, JpegTags tags)
    {
        tags.label = label(path);
        m_files.append({path, [=](const QString &target) { return media::writeMotionPhoto(target, photoSize, tags); }});
    }
    void png(const QString &path, QSize size)
    {
        // A PNG takes no tags here, so the label is captured on its own and passed as an argument.
        m_files.append(
            {path, [=, name = label(path)](const QString &target) { return media::writePng(target, size, name); }});
    }
    // A sidecar contains no picture and therefore needs no label.
    void sidecar(const QString &path, const media::SidecarTags &tags)
    {
        m_files.append({path, [=](const QString &target) { return media::writeSidecarXmp(target, tags); }});
    }

private:
    // Takes the part after the last slash: "Familie/Ostern/IMG_3001.jpg" gives "IMG_3001.jpg". A
    // path without a slash is returned whole.
    static QString label(const QString &path) { return path.section(QLatin1Char('/'), -1); }

    QList<DemoFile> &m_files;
};

} // namespace

// Only describes the library: each call adds a path and a function that writes the file once it is
// called with a target. Nothing is written to disk here. The entries keep the order of the calls,
// which is not strictly the order in which the photos were taken.
DemoLibraryPlan::DemoLibraryPlan()
{
    Builder add(m_files);

    // Loose files in the root form an album of their own.
    add.photo(QStringLiteral("IMG_0001.jpg"), camera(local(2018, 6, 16, 11, 20), berlin));
    add.photo(QStringLiteral("IMG_0002.jpg"), favourite(camera(local(2018, 6, 16, 11, 45), berlin)));

    // Folder prefixes end in a slash because file names are simply appended to them.
    const QString christmas = QStringLiteral("Familie/Weihnachten 2019/");
    add.photo(christmas + QStringLiteral("IMG_1001.jpg"), camera(local(2019, 12, 24, 17, 30), hamburg));
    add.photo(christmas + QStringLiteral("IMG_1002.jpg"), favourite(camera(local(2019, 12, 24, 18, 5), hamburg)));
    add.photo(christmas + QStringLiteral("IMG_1003.jpg"), camera(local(2019, 12, 25, 12, 0), hamburg));
    JpegTags turned = camera(local(2019, 12, 26, 15, 10), hamburg);
    // Stored as 1200x900 but shown as 900x1200. The portrait photos further down have upright
    // pixels and no orientation tag.
    turned.orientation = 6;
    add.photo(christmas + QStringLiteral("IMG_1004.jpg"), turned, photoSize);

    const QString newYear = QStringLiteral("Familie/Silvester 2020/");
    add.photo(newYear + QStringLiteral("IMG_2001.jpg"), camera(local(2020, 12, 31, 23, 45), munich));
    // Thirty seconds into 2021 in local time, but still 23:00:30 on 31 December 2020 in UTC.
    // Grouping by UTC would put it into the wrong year.
    add.photo(newYear + QStringLiteral("IMG_2002.jpg"), favourite(camera(local(2021, 1, 1, 0, 0, 30), munich)));
    add.photo(newYear + QStringLiteral("IMG_2003.jpg"), camera(local(2021, 1, 1, 0, 20), munich));

    const QString easter = QStringLiteral("Familie/Ostern/");
    add.photo(easter + QStringLiteral("IMG_3001.jpg"), camera(local(2021, 4, 4, 10, 30), berlin));
    add.photo(easter + QStringLiteral("IMG_3002.jpg"), camera(local(2021, 4, 4, 11, 15), berlin));
    // Easter Sunday 2024 is also the day the clocks went forward; the next photo is taken half an
    // hour into the first day after the change.
    add.photo(easter + QStringLiteral("IMG_3003.jpg"), favourite(camera(local(2024, 3, 31, 9, 0), berlin)));
    // 00:30 with the summer offset is 22:30 UTC on 31 March. Reading that back with the winter
    // offset would give 23:30 and move the photo to the day before.
    add.photo(easter + QStringLiteral("IMG_3004.jpg"), camera(local(2024, 4, 1, 0, 30), berlin));
    // Half an hour into the day after the clocks went back.
    add.photo(QStringLiteral("Familie/IMG_3101.jpg"), camera(local(2023, 10, 30, 0, 30), berlin));

    // A bicycle day at Lake Constance: Konstanz to Meersburg is about 7 km, the next stops lie a
    // few hundred metres apart, then some 15 km on to Friedrichshafen.
    const QString trip = QStringLiteral("Reisen/Bodensee 2022/");
    const GeoPosition legs[] = {
        {47.6603, 9.1758, 400}, {47.6929, 9.2707, 410}, {47.6951, 9.2741, 420},
        {47.6968, 9.2790, 405}, {47.6505, 9.4797, 400},
    };
    // Gives IMG_6001 to IMG_6005 at 9:15, 11:15, 13:15, 15:15 and 17:15, with the third as
    // favourite. The bound must match the number of legs.
    for (int i = 0; i < 5; ++i) {
        const JpegTags tags = camera(local(2022, 7, 14, 9 + 2 * i, 15), legs[i]);
        add.photo(trip + QString::asprintf("IMG_%04d.jpg", 6001 + i), i == 2 ? favourite(tags) : tags);
    }

    const QString alps = QStringLiteral("Reisen/Alpen 2020/");
    JpegTags panorama = camera(local(2020, 8, 9, 13, 5), zugspitze);
    panorama.panoramaProjection = QStringLiteral("equirectangular");
    panorama.usePanoramaViewer = true;
    add.photo(alps + QStringLiteral("PANO_0001.jpg"), favourite(panorama), QSize(8000, 2000));
    add.photo(alps + QStringLiteral("IMG_7001.jpg"), camera(local(2020, 8, 9, 12, 40), zugspitze), portraitSize);

    const QString rome2023 = QStringLiteral("Reisen/Italien 2023/Rom/");
    add.photo(rome2023 + QStringLiteral("IMG_8001.jpg"), camera(local(2023, 5, 18, 10, 0), rome));
    add.photo(rome2023 + QStringLiteral("IMG_8002.jpg"), favourite(camera(local(2023, 5, 18, 16, 45), rome)));
    // A Live Photo: the still and its short clip share the stem.
    HeicTags live;
    live.dateTimeOriginal = local(2023, 5, 19, 19, 30);
    // May falls into summer time, so 7200 / 60 gives 120.
    live.offsetTimeOriginalMinutes = live.dateTimeOriginal.offsetFromUtc() / 60;
    live.gps = rome;
    live.make = QStringLiteral("Apple");
    live.model = QStringLiteral("iPhone 12");
    add.heic(rome2023 + QStringLiteral("IMG_8003.HEIC"), live);
    ClipTags liveClip;
    // The two dates name the same moment in different forms: the QuickTime date keeps 19:30 with
    // its offset, while the creation time reads back as 17:30 UTC.
    liveClip.quickTimeCreationDate = live.dateTimeOriginal;
    liveClip.creationTime = live.dateTimeOriginal;
    liveClip.location = rome;
    liveClip.withAudio = true;
    add.clip(rome2023 + QStringLiteral("IMG_8003.MOV"), 2.5, QSize(640, 480), liveClip);
    // The copied offset of 120 minutes remains right, because the new date is also in summer time.
    HeicTags still = live;
    still.dateTimeOriginal = local(2023, 5, 20, 9, 10);
    still.orientation = 6;
    add.heic(rome2023 + QStringLiteral("IMG_8004.HEIC"), still, QSize(1200, 900));

    // A folder with photos of its own beside its sub-albums.
    add.photo(QStringLiteral("Reisen/IMG_8501.jpg"), camera(local(2022, 9, 3, 14, 0), vienna));
    add.photo(QStringLiteral("Reisen/IMG_8502.jpg"), camera(local(2023, 3, 12, 11, 30), paris));

    const QString everyday = QStringLiteral("Alltag/2024/");
    JpegTags selfie = camera(local(2024, 6, 21, 19, 0), berlin);
    selfie.lensModel = QStringLiteral("iPhone 12 front camera 2.71mm f/2.2");
    add.photo(everyday + QStringLiteral("IMG_9001.jpg"), selfie, portraitSize);
    // With no tags in the file, the date appears only in its name.
    add.png(everyday + QStringLiteral("Bildschirmfoto 2024-06-22 um 10.15.00.png"), QSize(1280, 800));
    JpegTags motion = camera(local(2024, 7, 5, 18, 20), berlin);
    motion.make = QStringLiteral("Google");
    motion.model = QStringLiteral("Pixel 7");
    // Removes the iPhone lens that camera() filled in, which would contradict the other make and
    // model.
    motion.lensModel.clear();
    // The time in the name is UTC: 18:20 local summer time is 16:20:00.000, written as 162000000.
    add.motionPhoto(everyday + QStringLiteral("PXL_20240705_162000000.MP.jpg"), motion);
    // A favourite marked only in its sidecar.
    add.photo(everyday + QStringLiteral("IMG_9003.jpg"), camera(local(2024, 8, 1, 20, 15), berlin));
    media::SidecarTags sidecar;
    sidecar.rating = 5;
    // The sidecar belongs to the photo by sharing its stem, so the two names must change together.
    add.sidecar(everyday + QStringLiteral("IMG_9003.xmp"), sidecar);

    const QString videos = QStringLiteral("Videos/");
    ClipTags summer;
    // Falls on the day of the Lake Constance trip, between the photos of 15:15 and 17:15, and uses
    // the coordinates of its second stop without an altitude.
    summer.creationTime = local(2022, 7, 14, 16, 0);
    summer.location = GeoPosition{47.6929, 9.2707, std::nullopt};
    summer.withAudio = true;
    add.clip(videos + QStringLiteral("VID_0001.mp4"), 4.0, QSize(640, 360), summer);
    ClipTags upright;
    upright.creationTime = local(2024, 6, 21, 19, 5);
    upright.location = berlin;
    // The stored 640x360 frames are shown as 360x640.
    upright.rotation = 90;
    add.clip(videos + QStringLiteral("VID_0002.mp4"), 3.0, QSize(640, 360), upright);

    // The file list can only create folders that contain something, so an empty one is recorded
    // separately.
    m_emptyFolders << QStringLiteral("Archiv/Leer");
}

} // namespace tavrino::demo
