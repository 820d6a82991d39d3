/*
 * Loads XPM drawings by name from the Qt resources and fits them to the screen's device pixel
 * ratio. Each name may have a second drawing under "@2x", found by name or through the cache key
 * that PicturePixmap records. PictureForRatio joins the two into one image whose device pixel
 * ratio keeps the logical size unchanged. Kind pictures are cached for row painting, while drag
 * cursors are built anew on each call.
 */
#include "controls/pictures.h"

#include <QHash>

#include <array>
#include <cmath>

namespace {

// The pictures PicturePixmap has loaded, by the pixmap's cache key, so that the 2x drawing of
// a pixmap handed on to a control can be found again.
QHash<qint64, QString>& LoadedNames()
{
    static QHash<qint64, QString> names;
    return names;
}

QImage Repeated(const QImage& image, int times)
{
    return image.scaled(image.size() * times, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace

QImage PictureImage(const QString& name)
{
    return QImage(QStringLiteral(":/%1.xpm").arg(name));
}

QPixmap PicturePixmap(const QString& name)
{
    QPixmap pixmap(QStringLiteral(":/%1.xpm").arg(name));
    // A failed load is not recorded, so a null pixmap never leads to a name.
    if (!pixmap.isNull())
        LoadedNames().insert(pixmap.cacheKey(), name);
    return pixmap;
}

QImage LargePictureImage(const QString& name)
{
    return PictureImage(name + QStringLiteral("@2x"));
}

// Copies of a pixmap share its cache key, so the lookup works after the pixmap is passed by value;
// one that was altered or made elsewhere has another key and gives a null image.
QImage LargePictureImage(const QPixmap& loaded)
{
    const auto it = LoadedNames().constFind(loaded.cacheKey());
    return it == LoadedNames().constEnd() ? QImage() : LargePictureImage(*it);
}

QImage PictureForRatio(const QImage& picture, const QImage& large, qreal ratio)
{
    if (picture.isNull() || ratio <= 1)
        return picture;
    const QSize device(qRound(picture.width() * ratio), qRound(picture.height() * ratio));
    // A large drawing of any other size than exactly double is ignored.
    const bool largeFits = !large.isNull() && large.size() == picture.size() * 2;
    QImage result;
    const int whole = qRound(ratio);
    if (std::abs(ratio - whole) < 1e-6) {
        // For a picture 16 wide, ratio 2 takes the 32 pixel drawing as it is, 4 doubles it to 64,
        // and 3 repeats the small one to 48.
        result = largeFits && whole % 2 == 0 ? Repeated(large, whole / 2) : Repeated(picture, whole);
    } else {
        // Premultiplied, so that transparent pixels lend no colour to their neighbours.
        const QImage from = (largeFits ? large : picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        result = from.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Taken from the real width, since device sizes are rounded: 25 at 1.5 becomes 38 pixels and a
    // ratio of 1.52, so the logical width stays 25.
    result.setDevicePixelRatio(qreal(result.width()) / picture.width());
    return result;
}

QString KindPictureName(TFileImage kind)
{
    switch (kind) {
    case UnknownFileImage: return QStringLiteral("kind_unknown");
    case ShiftJISFileImage: return QStringLiteral("kind_shiftjis");
    case EUCFileImage: return QStringLiteral("kind_euc");
    case JISFileImage: return QStringLiteral("kind_jis");
    case AsciiFileImage: return QStringLiteral("kind_ascii");
    case BinaryFileImage: return QStringLiteral("kind_binary");
    case CantIdentFileImage: return QStringLiteral("kind_cantident");
    case DirImage: return QStringLiteral("kind_directory");
    case IsntFileImage: return QStringLiteral("kind_notafile");
    case UTF8FileImage: return QStringLiteral("kind_utf8");
    case NoImage: break;
    }
    return QString();
}

namespace {

// Every row paint asks for its picture; parse each XPM once.
const QImage& CachedKindPicture(TFileImage kind, bool large)
{
    static std::array<std::array<QImage, UTF8FileImage + 1>, 2> cache;
    static std::array<std::array<bool, UTF8FileImage + 1>, 2> loaded{};
    static const QImage none;
    if (kind > UTF8FileImage)
        return none;
    if (!loaded[large][kind]) {
        const QString name = KindPictureName(kind);
        if (!name.isEmpty())
            cache[large][kind] = (large ? LargePictureImage(name) : PictureImage(name)).convertToFormat(QImage::Format_ARGB32);
        // Set even when nothing was loaded, so a missing picture is not looked for at every paint.
        loaded[large][kind] = true;
    }
    return cache[large][kind];
}

} // namespace

const QImage& KindPicture(TFileImage kind)
{
    return CachedKindPicture(kind, false);
}

const QImage& LargeKindPicture(TFileImage kind)
{
    return CachedKindPicture(kind, true);
}

QCursor DragCursor(TDragCursor which, qreal ratio)
{
    // Stays in force for crCantDrop and for a value outside the enum.
    const char* name = "cursor_cantdrop";
    switch (which) {
    case crFileDrag: name = "cursor_filedrag"; break;
    case crMultiFileDrag: name = "cursor_multifiledrag"; break;
    case crCantDrop: break;
    }
    const QString picture = QString::fromLatin1(name);
    if (ratio <= 1)
        return QCursor(PicturePixmap(picture), 0, 0);
    return QCursor(QPixmap::fromImage(PictureForRatio(PictureImage(picture), LargePictureImage(picture), ratio)), 0, 0);
}
