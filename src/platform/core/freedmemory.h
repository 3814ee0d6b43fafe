#pragma once

// Gives memory that large freed blocks (slides, their cross-fades) left in
// the allocator back to the system. glibc keeps the heap top and the
// decoding thread's arena as they were, so a slide show grew by a few
// full-screen pictures' worth and stayed there.

namespace oxel {

// Once after a picture is dropped, not per frame: it walks the heaps (glibc;
// elsewhere nothing).
void returnFreedMemory();

} // namespace oxel
