#pragma once

// An image whose pixels lie in a memory mapping of their own, given back to
// the system the moment its last copy goes. The allocator keeps a large
// block it gets back (a full-screen slide of 32 MB is just under glibc's
// largest threshold for mapping), in the decoding thread's arena, where
// trimming does not reach it; a picture that only passes through the
// program on its way to the X server must not leave its size behind.

#include <QImage>
#include <QSize>

namespace oxel {

// Uninitialised pixels; a plain QImage where there are no mappings (or one
// cannot be made).
QImage mappedImage(QSize size, QImage::Format format);

} // namespace oxel
