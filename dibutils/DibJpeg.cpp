// JPEG pictures through libjpeg with a memory source of our own. The library's fatal errors come
// back here through an error manager that jumps out instead of ending the process.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "dibutils/dibUtils.h"
#include "platform/DebugSink.h"

namespace {

constexpr size_t kSourceBufferBytes = 4096;
// The decoder's own working memory (progressive coefficients and the like) stays below this.
constexpr long kDecoderMemoryLimit = 256L << 20;
// Every scan of a progressive file passes over the whole picture, and a scan can take a few
// bytes; real files have a dozen, so a file with more is refused rather than decoded for minutes.
constexpr int kMaxScans = 500;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

struct MemorySource {
    jpeg_source_mgr pub;
    const JOCTET* block;
    size_t size;
    size_t position;
    JOCTET* buffer;
    bool startOfFile;
    bool endInserted; // the buffer holds the end marker put in place of missing data
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void LimitScans(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        platform::DebugPrintf("JPEG: more than %d scans\n", kMaxScans);
        std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
    }
}

void OutputMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    platform::DebugPrintf("JPEG: %s\n", text);
}

void InitSource(j_decompress_ptr cinfo)
{
    reinterpret_cast<MemorySource*>(cinfo->src)->startOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    MemorySource* src = reinterpret_cast<MemorySource*>(cinfo->src);
    if (src->position < src->size) {
        const size_t n = std::min(kSourceBufferBytes, src->size - src->position);
        std::memcpy(src->buffer, src->block + src->position, n);
        src->position += n;
        src->pub.next_input_byte = src->buffer;
        src->pub.bytes_in_buffer = n;
        src->startOfFile = false;
        return TRUE;
    }
    if (src->startOfFile)
        ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // Data that ends early: warn and end the image here, so what was decoded is kept.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->endInserted = true;
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = 2;
    src->startOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    MemorySource* src = reinterpret_cast<MemorySource*>(cinfo->src);
    size_t n = static_cast<size_t>(count);
    while (n > src->pub.bytes_in_buffer) {
        n -= src->pub.bytes_in_buffer;
        (*src->pub.fill_input_buffer)(cinfo);
        // Skipping past the end of the data stops at the end marker, so the decoder finds it.
        if (src->endInserted)
            return;
    }
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= n;
}

void TermSource(j_decompress_ptr) {}

void InstallMemorySource(j_decompress_ptr cinfo, const uint8_t* data, size_t size)
{
    MemorySource* src = static_cast<MemorySource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemorySource)));
    src->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kSourceBufferBytes));
    src->block = data;
    src->size = data ? size : 0;
    src->position = 0;
    src->startOfFile = true;
    src->endInserted = false;
    src->pub.init_source = InitSource;
    src->pub.fill_input_buffer = FillInputBuffer;
    src->pub.skip_input_data = SkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermSource;
    src->pub.next_input_byte = nullptr;
    src->pub.bytes_in_buffer = 0;
    cinfo->src = &src->pub;
}

enum class DecodeResult { Ok, Refused, TooLarge };

// Runs the decoder; everything it touches after setjmp is either in cinfo or reached through
// out, so the jump back leaves nothing half-built in this frame.
DecodeResult RunDecoder(jpeg_decompress_struct* cinfo, ErrorManager* errors, jpeg_progress_mgr* progress, const uint8_t* data,
                        size_t size, bool to565, DibPicture& out)
{
    if (setjmp(errors->jump))
        return DecodeResult::Refused;
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kDecoderMemoryLimit;
    progress->progress_monitor = LimitScans;
    cinfo->progress = progress;
    InstallMemorySource(cinfo, data, size);
    jpeg_read_header(cinfo, TRUE);
    if (cinfo->image_width == 0 || cinfo->image_height == 0 || cinfo->image_width > uint32_t(kDibMaxSide) ||
        cinfo->image_height > uint32_t(kDibMaxSide) ||
        int64_t(cinfo->image_width) * cinfo->image_height > kDibMaxPixels)
        return DecodeResult::TooLarge;
    // Greyscale and colour files alike come out as three bytes per pixel.
    cinfo->out_color_space = JCS_RGB;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 3)
        ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
    const size_t width = cinfo->output_width, height = cinfo->output_height;
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    out.bitsPerPixel = 16;
    out.pitch = static_cast<int32_t>(width * 2);
    out.pixels.assign(width * height * 2, 0);
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                 static_cast<JDIMENSION>(width * 3), 1);
    size_t y = 0;
    while (cinfo->output_scanline < cinfo->output_height && y < height) {
        if (jpeg_read_scanlines(cinfo, row, 1) != 1)
            ERREXIT(cinfo, JERR_INPUT_EOF);
        const JSAMPLE* s = row[0];
        uint8_t* d = out.pixels.data() + y * width * 2;
        for (size_t x = 0; x < width; ++x, s += 3, d += 2) {
            const uint32_t r = s[0], g = s[1], b = s[2];
            const uint32_t v = to565 ? (r >> 3) << 11 | (g >> 2) << 5 | b >> 3 : (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
            d[0] = static_cast<uint8_t>(v);
            d[1] = static_cast<uint8_t>(v >> 8);
        }
        ++y;
    }
    jpeg_finish_decompress(cinfo);
    return DecodeResult::Ok;
}

} // namespace

bool DecodeJpeg(const GxServices& services, const uint8_t* data, size_t size, const char* name, bool to565, DibPicture& out)
{
    out = DibPicture{};
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    ErrorManager errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = ErrorExit;
    errors.pub.output_message = OutputMessage;
    jpeg_progress_mgr progress;
    std::memset(&progress, 0, sizeof progress);
    const DecodeResult result = RunDecoder(&cinfo, &errors, &progress, data, size, to565, out);
    jpeg_destroy_decompress(&cinfo);
    if (result == DecodeResult::Ok)
        return true;
    out = DibPicture{};
    if (result == DecodeResult::TooLarge)
        ReportDibError(services, kDibErrBadSize, name, "dibutils\\dibJpeg", 140);
    else
        ReportDibError(services, kDibErrJpegDecode, name, "dibutils\\dibJpeg", 131);
    return false;
}

bool LoadJpegPicture(const GxServices& services, const std::string& name, bool to565, DibPicture& out)
{
    out = DibPicture{};
    std::vector<uint8_t> bytes;
    if (!ReadDibMember(services, name, bytes))
        return false;
    return DecodeJpeg(services, bytes.data(), bytes.size(), name.c_str(), to565, out);
}
