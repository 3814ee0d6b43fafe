#include "intermission/slidedecoder.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace oxel {

DecodedSlide decodeSlide(const QString &path, QSize fit, QColor background)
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
    if (scalesWhileReading)
        reader.setScaledSize(
            reader.transformation() & QImageIOHandler::TransformationRotate90 ? fitted.transposed() : fitted);
    QImage image = reader.read();
    if (image.isNull()) {
        out.problem = QStringLiteral("nicht lesbar: %1").arg(reader.errorString());
        return out;
    }
    if (image.size() != fitted)
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.image = QImage(fitted, QImage::Format_RGB32);
    out.image.fill(background);
    QPainter painter(&out.image);
    painter.drawImage(0, 0, image);
    return out;
}

} // namespace oxel
