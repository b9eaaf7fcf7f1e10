#pragma once
// The HEIF decoder, opened on the first HEIF picture instead of being linked into
// the program: libheif and the codecs it brings are a few megabytes of resident
// memory that no screen at start-up needs. Only the entry points the picture
// reader uses are taken from it.
#include <QString>
#include <libheif/heif.h>
#include <memory>

namespace velto {

struct HeifLibrary {
    decltype(&heif_check_filetype) checkFiletype = nullptr;
    decltype(&heif_context_alloc) contextAlloc = nullptr;
    decltype(&heif_context_free) contextFree = nullptr;
    decltype(&heif_context_set_maximum_image_size_limit) setMaximumImageSizeLimit = nullptr;
    decltype(&heif_context_read_from_memory_without_copy) readFromMemoryWithoutCopy = nullptr;
    decltype(&heif_context_get_primary_image_handle) primaryImageHandle = nullptr;
    decltype(&heif_image_handle_get_width) handleWidth = nullptr;
    decltype(&heif_image_handle_get_height) handleHeight = nullptr;
    decltype(&heif_image_handle_release) handleRelease = nullptr;
    decltype(&heif_decode_image) decodeImage = nullptr;
    decltype(&heif_image_get_plane_readonly) planeReadonly = nullptr;
    decltype(&heif_image_get_width) imageWidth = nullptr;
    decltype(&heif_image_get_height) imageHeight = nullptr;
    decltype(&heif_image_release) imageRelease = nullptr;

    // The system's libheif by its versioned name.
    static QString defaultFile();

    // Opens `file` (a name the loader looks up, or a path) and takes every entry
    // point. Throws LibraryLoadError naming the file when it cannot be opened or
    // lacks one of them. The library stays open for the process.
    static std::shared_ptr<const HeifLibrary> open(const QString &file);

    // The process's copy, opened on first use from the file last set (the system's
    // by default). Throws LibraryLoadError, every time, while it cannot be opened.
    static std::shared_ptr<const HeifLibrary> shared();

    // Which file `shared()` opens from now on (tests name a missing one); forgets
    // the copy opened so far.
    static void setFile(const QString &file);
};

} // namespace velto
