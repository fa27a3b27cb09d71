// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/heif/HeifLibrary.h"

#include "platform/system/LazyLibrary.h"

#include <libheif/heif.h>

namespace tavrino {

// Opens libheif on first use and forwards the program's libheif calls to it. HeifLibrary::function
// holds the single library object; each C function below has libheif's own name, fetches its
// target once into a local static and passes arguments and result through unchanged. Callers
// therefore keep libheif's ownership rules: what an alloc function or an out parameter hands over
// goes back through the matching free or release function. Local statics are initialised once even
// under concurrent first calls, so no extra locking is needed around them.
void *HeifLibrary::function(const char *name)
{
    // libheif 1.x, as its package names the library.
    static LazyLibrary library("libheif.so.1");
    return library.function(name);
}

} // namespace tavrino

// Each definition has the declaration of libheif's header, so a changed signature fails to
// compile here. The real function is looked up once, on the first call.
#define TAVRINO_HEIF_REAL(name)                                                                                        \
    static const auto real = reinterpret_cast<decltype(&name)>(tavrino::HeifLibrary::function(#name))

extern "C" {

heif_context *heif_context_alloc(void)
{
    TAVRINO_HEIF_REAL(heif_context_alloc);
    return real();
}

void heif_context_free(heif_context *context)
{
    TAVRINO_HEIF_REAL(heif_context_free);
    real(context);
}

heif_error heif_context_get_primary_image_handle(heif_context *ctx, heif_image_handle **handle)
{
    TAVRINO_HEIF_REAL(heif_context_get_primary_image_handle);
    return real(ctx, handle);
}

heif_error heif_context_read_from_file(heif_context *context, const char *filename, const heif_reading_options *options)
{
    TAVRINO_HEIF_REAL(heif_context_read_from_file);
    return real(context, filename, options);
}

// libheif keeps the reader and userdata and calls back into them while decoding as well, so both
// must outlive the context.
heif_error heif_context_read_from_reader(heif_context *context, const heif_reader *reader, void *userdata,
                                         const heif_reading_options *options)
{
    TAVRINO_HEIF_REAL(heif_context_read_from_reader);
    return real(context, reader, userdata, options);
}

// Zero decodes in the calling thread, while 1 already starts a background thread.
void heif_context_set_max_decoding_threads(heif_context *ctx, int max_threads)
{
    TAVRINO_HEIF_REAL(heif_context_set_max_decoding_threads);
    real(ctx, max_threads);
}

// Null options stand for libheif's defaults.
heif_error heif_decode_image(const heif_image_handle *in_handle, heif_image **out_img, heif_colorspace colorspace,
                             heif_chroma chroma, const heif_decoding_options *options)
{
    TAVRINO_HEIF_REAL(heif_decode_image);
    return real(in_handle, out_img, colorspace, chroma, options);
}

heif_decoding_options *heif_decoding_options_alloc()
{
    TAVRINO_HEIF_REAL(heif_decoding_options_alloc);
    return real();
}

void heif_decoding_options_free(heif_decoding_options *options)
{
    TAVRINO_HEIF_REAL(heif_decoding_options_free);
    real(options);
}

// Answers for the libheif installed on the machine, so the same program can get different answers
// on different systems.
int heif_have_decoder_for_format(heif_compression_format format)
{
    TAVRINO_HEIF_REAL(heif_have_decoder_for_format);
    return real(format);
}

int heif_image_get_height(const heif_image *image, heif_channel channel)
{
    TAVRINO_HEIF_REAL(heif_image_get_height);
    return real(image, channel);
}

// Points into the image's own memory, so it is valid only until heif_image_release. Rows lie
// out_stride bytes apart, which can be more than the pixels of a row need.
const uint8_t *heif_image_get_plane_readonly(const heif_image *image, heif_channel channel, int *out_stride)
{
    TAVRINO_HEIF_REAL(heif_image_get_plane_readonly);
    return real(image, channel, out_stride);
}

int heif_image_get_width(const heif_image *image, heif_channel channel)
{
    TAVRINO_HEIF_REAL(heif_image_get_width);
    return real(image, channel);
}

int heif_image_handle_get_height(const heif_image_handle *handle)
{
    TAVRINO_HEIF_REAL(heif_image_handle_get_height);
    return real(handle);
}

// Writes at most count ids into the caller's array and returns how many it wrote.
int heif_image_handle_get_list_of_thumbnail_IDs(const heif_image_handle *handle, heif_item_id *ids, int count)
{
    TAVRINO_HEIF_REAL(heif_image_handle_get_list_of_thumbnail_IDs);
    return real(handle, ids, count);
}

// The thumbnail's handle is separate from the main one and needs its own release.
heif_error heif_image_handle_get_thumbnail(const heif_image_handle *main_image_handle, heif_item_id thumbnail_id,
                                           heif_image_handle **out_thumbnail_handle)
{
    TAVRINO_HEIF_REAL(heif_image_handle_get_thumbnail);
    return real(main_image_handle, thumbnail_id, out_thumbnail_handle);
}

int heif_image_handle_get_width(const heif_image_handle *handle)
{
    TAVRINO_HEIF_REAL(heif_image_handle_get_width);
    return real(handle);
}

int heif_image_handle_has_alpha_channel(const heif_image_handle *handle)
{
    TAVRINO_HEIF_REAL(heif_image_handle_has_alpha_channel);
    return real(handle);
}

void heif_image_handle_release(const heif_image_handle *handle)
{
    TAVRINO_HEIF_REAL(heif_image_handle_release);
    real(handle);
}

void heif_image_release(const heif_image *image)
{
    TAVRINO_HEIF_REAL(heif_image_release);
    real(image);
}

} // extern "C"
