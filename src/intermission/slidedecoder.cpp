#include "intermission/slidedecoder.h"

#include "platform/gui/mappedimage.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace oxel {

namespace {

DecodedSlide withPreview(DecodedSlide slide)
{
    const QSize size = slide.image.size();
    slide.preview = size.boundedTo(PreviewSize) == size
                        ? slide.image
                        : slide.image.scaled(PreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return slide;
}

DecodedSlide decodeAtSize(const QString &path, QSize fit, QColor background);

} // namespace

DecodedSlide decodeSlide(const QString &path, QSize fit, QColor background)
{
    DecodedSlide out = decodeAtSize(path, fit, background);
    return out.image.isNull() ? out : withPreview(std::move(out));
}

namespace {

DecodedSlide decodeAtSize(const QString &path, QSize fit, QColor background)
{
    DecodedSlide out;
    if (!QFileInfo(path).isFile()) {
        out.problem = QStringLiteral("nicht mehr da");
        return out;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    // JPEG is decoded at a fraction of its size, SVG drawn at the size
    // asked for; others (PNG) decode every pixel first and scale after.
    const QByteArray format = reader.format();
    const bool scalesWhileReading = format == "jpeg" || format == "svg" || format == "svgz";
    if (!source.isValid() || source.isEmpty()) {
        out.problem = QStringLiteral("nicht lesbar: %1").arg(reader.errorString());
        return out;
    }
    if (qint64(source.width()) * source.height() > MaxSourcePixels && !scalesWhileReading) {
        out.problem = QStringLiteral("zu groß (%1 x %2 Bildpunkte)").arg(source.width()).arg(source.height());
        return out;
    }
    // A picture turned by its orientation tag fits the screen turned.
    QSize upright = source;
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        upright.transpose();
    const QSize fitted = upright.scaled(fit, Qt::KeepAspectRatio).expandedTo({1, 1});
    // Read into pixels of their own where the reader takes them as they are
    // (an upright colour JPEG at the size asked for).
    QImage image;
    if (scalesWhileReading) {
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        reader.setScaledSize(turned ? fitted.transposed() : fitted);
        if (reader.transformation() == QImageIOHandler::TransformationNone)
            image = mappedImage(fitted, QImage::Format_RGB32);
    }
    if (!reader.read(&image))
        image = QImage();
    if (image.isNull()) {
        out.problem = QStringLiteral("nicht lesbar: %1").arg(reader.errorString());
        return out;
    }
    // Opaque and of the right size already (a JPEG read at its size): as it is.
    if (image.size() == fitted && !image.hasAlphaChannel()) {
        out.image = image.format() == QImage::Format_RGB32 ? std::move(image)
                                                           : image.convertToFormat(QImage::Format_RGB32);
        return out;
    }
    // Scaled and laid on the background in one pass: no third copy.
    out.image = mappedImage(fitted, QImage::Format_RGB32);
    out.image.fill(background);
    QPainter painter(&out.image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(), fitted), image);
    return out;
}

} // namespace

} // namespace oxel
