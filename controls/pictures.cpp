#include "controls/pictures.h"

#include <array>

QImage PictureImage(const QString& name)
{
    return QImage(QStringLiteral(":/%1.xpm").arg(name));
}

QPixmap PicturePixmap(const QString& name)
{
    return QPixmap(QStringLiteral(":/%1.xpm").arg(name));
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
    case NoImage: break;
    }
    return QString();
}

const QImage& KindPicture(TFileImage kind)
{
    // Every row paint asks for its picture; parse each XPM once.
    static std::array<QImage, IsntFileImage + 1> cache;
    static std::array<bool, IsntFileImage + 1> loaded{};
    static const QImage none;
    if (kind > IsntFileImage)
        return none;
    if (!loaded[kind]) {
        const QString name = KindPictureName(kind);
        if (!name.isEmpty())
            cache[kind] = PictureImage(name).convertToFormat(QImage::Format_ARGB32);
        loaded[kind] = true;
    }
    return cache[kind];
}

QCursor DragCursor(TDragCursor which)
{
    const char* name = "cursor_cantdrop";
    switch (which) {
    case crFileDrag: name = "cursor_filedrag"; break;
    case crMultiFileDrag: name = "cursor_multifiledrag"; break;
    case crCantDrop: break;
    }
    return QCursor(PicturePixmap(QString::fromLatin1(name)), 0, 0);
}
