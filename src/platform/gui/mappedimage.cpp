/*
 * Works out the size of the pixel buffer, maps it, and lends it to a QImage together with the
 * cleanup that unmaps it.
 */
#include "platform/gui/mappedimage.h"

#include <QtGlobal>

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#endif

namespace oxel {

#if defined(Q_OS_UNIX)
namespace {

// The cleanup receives a single pointer, but munmap needs address and length, so both travel in a
// heap object that unmap deletes.
struct Mapping
{
    void *data;
    std::size_t bytes;
};

void unmap(void *info)
{
    auto *mapping = static_cast<Mapping *>(info);
    munmap(mapping->data, mapping->bytes);
    delete mapping;
}

} // namespace
#endif

QImage mappedImage(QSize size, QImage::Format format)
{
#if defined(Q_OS_UNIX)
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (size.isEmpty() || depth <= 0)
        return QImage(size, format);
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits make 72 bits, thus 3 words or 12
    // bytes.
    const qsizetype bytesPerLine = (qsizetype(size.width()) * depth + 31) / 32 * 4;
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(size.height());
    void *data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        return QImage(size, format);
    return QImage(static_cast<uchar *>(data), size.width(), size.height(), bytesPerLine, format, unmap,
                  new Mapping{data, bytes});
#else
    return QImage(size, format);
#endif
}

} // namespace oxel
