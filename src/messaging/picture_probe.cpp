/*
 * Reads the headers a decoder sizes its work from, without decoding anything. ByteView and
 * BitReader are bounds-checked readers that throw FormatError through broken, and Sizes gathers
 * every width and height found into the largest by pixels and the longest edge. probeJpeg walks
 * JPEG segments and scans. probeHeif walks the box tree down to the item properties and the coded
 * item data, feeding each HEVC sequence parameter set, AV1 sequence header and grid or overlay
 * size into one Sizes. Any read past the bytes or any inconsistent length leaves the public probes
 * as a FormatError.
 */
#include "messaging/picture_probe.h"

#include "crypto/bridge/native_errors.h"
#include "foundation/errors.h"
#include "messaging/heif_library.h"

#include <QByteArray>
#include <QHash>
#include <QList>

namespace velto {

namespace {

// Every structural failure in this file ends here: one FormatError carrying "picture: " and the
// reason, so callers see a single error type for truncated or inconsistent bytes.
[[noreturn]] void broken(const char *what) { throw FormatError(QStringLiteral("picture: ") + QLatin1String(what)); }

// Big-endian reads with every index checked against the view.
class ByteView {
public:
    explicit ByteView(QByteArrayView v) : m_v(v) {}
    qsizetype size() const { return m_v.size(); }
    // Written as n > size - at rather than at + n > size, so that large offsets taken from the
    // file cannot overflow the sum; a zero-length need exactly at the end passes.
    void need(qsizetype at, qsizetype n) const
    {
        if (at < 0 || n < 0 || at > m_v.size() || n > m_v.size() - at)
            broken("truncated");
    }
    quint8 u8(qsizetype at) const
    {
        need(at, 1);
        return quint8(m_v[at]);
    }
    // Reads `bytes` bytes, most significant first, into 64 bits; callers pass 0 to 8. With 0 it
    // reads nothing and returns 0, which is how absent iloc fields come out as zero. For bytes 01
    // 02 it returns 258.
    quint64 uint(qsizetype at, int bytes) const
    {
        need(at, bytes);
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | quint8(m_v[at + i]);
        return v;
    }
    quint16 u16(qsizetype at) const { return quint16(uint(at, 2)); }
    quint32 u32(qsizetype at) const { return quint32(uint(at, 4)); }
    QByteArrayView slice(qsizetype at, qsizetype n) const
    {
        need(at, n);
        return m_v.sliced(at, n);
    }

private:
    QByteArrayView m_v;
};

// Bits most significant first, as the codecs' parameter sets are written.
class BitReader {
public:
    explicit BitReader(QByteArrayView v) : m_v(v) {}
    // Reads n bits, at most 32, with m_bit as the absolute bit position, so the first bit read is
    // the top bit of byte 0. Running past the end throws instead of padding with zeros.
    quint32 bits(int n)
    {
        quint32 v = 0;
        for (int i = 0; i < n; ++i) {
            if (m_bit >= m_v.size() * 8)
                broken("parameter set ends early");
            v = (v << 1) | ((quint8(m_v[m_bit / 8]) >> (7 - m_bit % 8)) & 1);
            ++m_bit;
        }
        return v;
    }
    void skip(qint64 n)
    {
        if (n < 0 || m_bit + n > m_v.size() * 8)
            broken("parameter set ends early");
        m_bit += n;
    }
    // Exp-Golomb, as HEVC writes sizes.
    quint64 ue()
    {
        // Counts leading zeros up to 31; the loop consumes the terminating 1, then `zeros` more
        // bits follow. For 00111 that is zeros = 2, suffix 3, value (1 << 2) - 1 + 3 = 6.
        int zeros = 0;
        while (bits(1) == 0)
            if (++zeros > 31)
                broken("exp-Golomb value too long");
        return (quint64(1) << zeros) - 1 + bits(zeros);
    }
    // AV1's variable-length code.
    quint64 uvlc()
    {
        // Same code as ue, but 32 or more leading zeros yield the largest 32-bit value without
        // reading a suffix, instead of throwing.
        int zeros = 0;
        while (bits(1) == 0)
            if (++zeros >= 32)
                return 0xFFFFFFFFull;
        return (quint64(1) << zeros) - 1 + bits(zeros);
    }

private:
    QByteArrayView m_v;
    qint64 m_bit = 0;
};

// Packs a four-character type into the big-endian number a u32 read gives, so fourcc("ftyp")
// equals the type read from the bytes f t y p.
constexpr quint32 fourcc(const char (&s)[5])
{
    return quint32(quint8(s[0])) << 24 | quint32(quint8(s[1])) << 16 | quint32(quint8(s[2])) << 8 | quint8(s[3]);
}

// Keeps the largest picture by pixel count and, separately, the longest edge over every size
// added; both only grow, and a later size with equal pixels does not replace the stored one.
struct Sizes {
    QSize largest;
    qint64 largestPixels = 0;
    int longestEdge = 0;
    void add(quint64 w, quint64 h)
    {
        // A zero side adds nothing, so absent or unset dimensions never change the result.
        if (w == 0 || h == 0)
            return;
        // Sides beyond what a QSize holds still count, as the largest possible.
        const int cw = int(std::min<quint64>(w, 0x7fffffff));
        const int ch = int(std::min<quint64>(h, 0x7fffffff));
        // The product is capped at 2^62 so it fits a qint64.
        const qint64 pixels = qint64(std::min<quint64>(w * h, quint64(1) << 62));
        longestEdge = std::max({longestEdge, cw, ch});
        if (pixels > largestPixels) {
            largestPixels = pixels;
            largest = QSize(cw, ch);
        }
    }
};

// --- HEVC ---------------------------------------------------------------------------

// The luma size a sequence parameter set gives its pictures (NAL unit with header).
void addHevcSps(QByteArrayView nal, Sizes &sizes)
{
    // The first few dozen bytes hold the size; emulation prevention bytes go first.
    QByteArray rbsp;
    // Only the first 512 bytes are unescaped, as the size fields lie within them. Starting at 2
    // drops the two-byte NAL header, and a 03 after two zero bytes is removed: 00 00 03 01 becomes
    // 00 00 01.
    const qsizetype end = std::min<qsizetype>(nal.size(), 512);
    int zeros = 0;
    for (qsizetype i = 2; i < end; ++i) {
        const char c = nal[i];
        if (zeros >= 2 && c == 0x03) {
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        rbsp.append(c);
    }
    BitReader br(rbsp);
    br.skip(4); // sps_video_parameter_set_id
    // sps_max_sub_layers_minus1 is 0 to 7, so the two flag arrays of 8 always suffice.
    const int subLayers = int(br.bits(3));
    br.skip(1);
    br.skip(96); // the general profile, tier and level
    bool profile[8] = {};
    bool level[8] = {};
    for (int i = 0; i < subLayers; ++i) {
        profile[i] = br.bits(1);
        level[i] = br.bits(1);
    }
    // With sub-layers present, the flag pairs are padded to eight with two reserved bits each: 3
    // sub-layers mean 10 bits skipped.
    if (subLayers > 0)
        br.skip(2 * (8 - subLayers));
    for (int i = 0; i < subLayers; ++i)
        br.skip((profile[i] ? 88 : 0) + (level[i] ? 8 : 0));
    br.ue();          // sps_seq_parameter_set_id
    // A chroma_format_idc of 3 is followed by separate_colour_plane_flag, which must be stepped
    // over before the width.
    if (br.ue() == 3) // chroma_format_idc
        br.skip(1);
    // pic_width_in_luma_samples and pic_height_in_luma_samples, the coded size before any
    // conformance window is applied.
    const quint64 w = br.ue();
    const quint64 h = br.ue();
    sizes.add(w, h);
}

// The NAL unit type is bits 1 to 6 of the first header byte, and 33 is a sequence parameter set;
// units shorter than the two-byte header never match.
bool isHevcSps(QByteArrayView nal) { return nal.size() >= 2 && ((quint8(nal[0]) >> 1) & 0x3f) == 33; }

// An `hvcC` record: its parameter sets, and the length size of the item's NAL units.
int readHvcc(QByteArrayView body, Sizes &sizes)
{
    const ByteView b(body);
    // Byte 21 holds lengthSizeMinusOne in its low two bits, so the result is 1 to 4; byte 22
    // counts the parameter-set arrays, which start at byte 23.
    const int lengthSize = (b.u8(21) & 3) + 1;
    const int arrays = b.u8(22);
    qsizetype pos = 23;
    for (int a = 0; a < arrays; ++a) {
        // Each array is one byte of type and completeness, then a 16-bit unit count; each unit is
        // a 16-bit length and its bytes. A unit is read as an SPS by its own NAL header, whatever
        // its array says.
        const int count = b.u16(pos + 1);
        pos += 3;
        for (int i = 0; i < count; ++i) {
            const int len = b.u16(pos);
            const QByteArrayView nal = b.slice(pos + 2, len);
            if (isHevcSps(nal))
                addHevcSps(nal, sizes);
            pos += 2 + len;
        }
    }
    return lengthSize;
}

// The NAL units of a coded item, each behind its length: in-band parameter sets count too.
void walkHevcItem(QByteArrayView data, int lengthSize, Sizes &sizes)
{
    const ByteView b(data);
    qsizetype pos = 0;
    while (pos < b.size()) {
        // Each unit is preceded by its length in lengthSize bytes; a unit longer than what remains
        // throws rather than being cut. A zero-length unit is passed over.
        const qint64 len = qint64(b.uint(pos, lengthSize));
        pos += lengthSize;
        if (len > b.size() - pos)
            broken("NAL unit beyond the item");
        const QByteArrayView nal = b.slice(pos, qsizetype(len));
        if (isHevcSps(nal))
            addHevcSps(nal, sizes);
        pos += qsizetype(len);
    }
}

// --- AV1 ----------------------------------------------------------------------------

void addAv1SequenceHeader(QByteArrayView payload, Sizes &sizes)
{
    BitReader br(payload);
    // These skips follow the sequence header syntax up to frame_width_bits_minus_1; each branch
    // must consume exactly the bits the stream has, or width and height are read from the wrong
    // place.
    br.skip(3);       // seq_profile
    br.skip(1);       // still_picture
    // The reduced header carries only a 5-bit seq_level_idx and no operating points.
    if (br.bits(1)) { // reduced_still_picture_header
        br.skip(5);
    } else {
        bool decoderModel = false;
        int bufferDelayBits = 0;
        if (br.bits(1)) { // timing_info_present_flag
            br.skip(64);
            if (br.bits(1))
                br.uvlc();
            decoderModel = br.bits(1);
            if (decoderModel) {
                // buffer_delay_length_minus_1 sets the width of the decoder and encoder buffer
                // delays an operating point may carry, skipped below as 2 * bufferDelayBits plus
                // the low_delay_mode_flag.
                bufferDelayBits = int(br.bits(5)) + 1;
                br.skip(32 + 5 + 5);
            }
        }
        const bool initialDisplayDelay = br.bits(1);
        // operating_points_cnt_minus_1 + 1 points, each with a 12-bit idc and a 5-bit level,
        // followed by a tier bit only when the level is above 7.
        const int points = int(br.bits(5)) + 1;
        for (int i = 0; i < points; ++i) {
            br.skip(12);
            if (br.bits(5) > 7)
                br.skip(1);
            if (decoderModel && br.bits(1))
                br.skip(2 * bufferDelayBits + 1);
            if (initialDisplayDelay && br.bits(1))
                br.skip(4);
        }
    }
    // Sizes are stored minus one, in as many bits as these 4-bit fields say: with wBits 11 and a
    // field value of 1919 the width is 1920.
    const int wBits = int(br.bits(4)) + 1;
    const int hBits = int(br.bits(4)) + 1;
    const quint64 w = quint64(br.bits(wBits)) + 1;
    const quint64 h = quint64(br.bits(hBits)) + 1;
    sizes.add(w, h);
}

// Walks a run of OBUs: a header byte with the type in bits 3 to 6, an optional extension byte,
// then an optional LEB128 size; without a size the OBU runs to the end. Only sequence headers,
// type 1, are read.
void walkAv1Obus(QByteArrayView data, Sizes &sizes)
{
    const ByteView b(data);
    qsizetype pos = 0;
    while (pos < b.size()) {
        const quint8 header = b.u8(pos++);
        const int type = (header >> 3) & 0x0f;
        if (header & 0x04)
            ++pos; // extension header
        qint64 len = 0;
        if (header & 0x02) {
            int shift = 0;
            // LEB128: seven bits per byte, lowest group first, the top bit set while more follow,
            // so 80 01 gives 128. More than eight bytes throw.
            for (int i = 0;; ++i) {
                if (i == 8)
                    broken("OBU size too long");
                const quint8 byte = b.u8(pos++);
                len |= qint64(byte & 0x7f) << shift;
                shift += 7;
                if (!(byte & 0x80))
                    break;
            }
        } else {
            len = b.size() - pos;
        }
        // pos may already lie past the end after the extension byte, so it is checked before the
        // length.
        if (pos > b.size() || len > b.size() - pos)
            broken("OBU beyond its data");
        if (type == 1)
            addAv1SequenceHeader(b.slice(pos, qsizetype(len)), sizes);
        pos += qsizetype(len);
    }
}

// --- the HEIF container -------------------------------------------------------------

struct Box {
    quint32 type = 0;
    qsizetype body = 0;
    qsizetype end = 0;
};

// Reads a box header at pos inside a parent ending at limit: 32-bit size and type, a 64-bit size
// when size is 1, the rest of the parent when it is 0, and 16 more header bytes for uuid. The size
// must cover the header and stay within limit, so body <= end <= limit.
Box readBox(const ByteView &b, qsizetype pos, qsizetype limit)
{
    quint64 size = b.u32(pos);
    Box box;
    box.type = b.u32(pos + 4);
    qsizetype header = 8;
    if (size == 1) {
        size = b.uint(pos + 8, 8);
        header = 16;
    } else if (size == 0) {
        size = quint64(limit - pos);
    }
    if (box.type == fourcc("uuid"))
        header += 16;
    if (size < quint64(header) || size > quint64(limit - pos))
        broken("box size out of range");
    box.body = pos + header;
    box.end = pos + qsizetype(size);
    return box;
}

template <class F>
void forEachBox(const ByteView &b, qsizetype from, qsizetype to, F f)
{
    // Each box is at least its header long, so pos grows on every step and the loop ends; a box
    // running past `to` throws.
    for (qsizetype pos = from; pos < to;) {
        const Box box = readBox(b, pos, to);
        f(box);
        pos = box.end;
    }
}

struct Extent {
    // Relative to the item's base and its construction method's area; a length of 0 means to the
    // end of that area.
    quint64 offset = 0;
    quint64 length = 0;
};
struct ItemLocation {
    // The iloc construction_method: 0 for offsets into the file, 1 for offsets into the idat box.
    int method = 0;
    quint64 base = 0;
    QList<Extent> extents;
};

// Follows the iloc layout: version and flags, four 4-bit field sizes (the index size only in
// versions 1 and 2), a 16- or 32-bit item count by version, then per item its id, method, data
// reference, base and extents. A later entry with the same id replaces an earlier one.
QHash<quint32, ItemLocation> readIloc(const ByteView &b, const Box &box)
{
    QHash<quint32, ItemLocation> out;
    const int version = b.u8(box.body);
    qsizetype pos = box.body + 4;
    const quint8 sizes1 = b.u8(pos);
    const quint8 sizes2 = b.u8(pos + 1);
    const int offsetSize = sizes1 >> 4, lengthSize = sizes1 & 0x0f, baseSize = sizes2 >> 4;
    const int indexSize = (version == 1 || version == 2) ? (sizes2 & 0x0f) : 0;
    // Sizes of 0, 4 or 8 bytes only; a size of 0 makes uint return 0 without reading.
    for (int s : {offsetSize, lengthSize, baseSize, indexSize})
        if (s != 0 && s != 4 && s != 8)
            broken("iloc field size");
    pos += 2;
    const quint32 count = version < 2 ? b.u16(pos) : b.u32(pos);
    pos += version < 2 ? 2 : 4;
    for (quint32 i = 0; i < count; ++i) {
        const quint32 id = version < 2 ? b.u16(pos) : b.u32(pos);
        pos += version < 2 ? 2 : 4;
        ItemLocation loc;
        if (version == 1 || version == 2) {
            loc.method = b.u16(pos) & 0x0f;
            pos += 2;
        }
        pos += 2; // data_reference_index
        loc.base = b.uint(pos, baseSize);
        pos += baseSize;
        const int extents = b.u16(pos);
        pos += 2;
        for (int e = 0; e < extents; ++e) {
            pos += indexSize;
            Extent x;
            x.offset = b.uint(pos, offsetSize);
            x.length = b.uint(pos + offsetSize, lengthSize);
            pos += offsetSize + lengthSize;
            loc.extents.append(x);
        }
        // Reads above are bounded by the whole file; this check ties each item to its own box.
        if (pos > box.end)
            broken("iloc beyond its box");
        out.insert(id, loc);
    }
    return out;
}

// Maps item id to item type from each infe entry; the entry count is stepped over and the children
// are walked up to the box end instead.
QHash<quint32, quint32> readIinf(const ByteView &b, const Box &box)
{
    QHash<quint32, quint32> types;
    const int version = b.u8(box.body);
    const qsizetype first = box.body + 4 + (version == 0 ? 2 : 4);
    forEachBox(b, first, box.end, [&](const Box &infe) {
        if (infe.type != fourcc("infe"))
            return;
        const int v = b.u8(infe.body);
        if (v < 2)
            return; // no item type in the oldest entries
        const qsizetype idAt = infe.body + 4;
        // Versions 2 and 3 differ in the width of item_ID; a 16-bit item_protection_index sits
        // between it and the item_type.
        const quint32 id = v == 2 ? b.u16(idAt) : b.u32(idAt);
        const qsizetype typeAt = idAt + (v == 2 ? 2 : 4) + 2;
        types.insert(id, b.u32(typeAt));
    });
    return types;
}

// The bytes of one item; several extents are joined.
QByteArray itemData(const ByteView &b, const ItemLocation &loc, const Box &idat)
{
    // Methods other than 0 and 1 give empty data, which the walkers then read as holding no units.
    if (loc.method != 0 && loc.method != 1)
        return {}; // by reference: no decoder reads these
    // With no idat box, idat keeps body 0 and end 0, so a method-1 item has an empty area and any
    // nonzero start throws.
    const qsizetype areaStart = loc.method == 0 ? 0 : idat.body;
    const qsizetype areaEnd = loc.method == 0 ? b.size() : idat.end;
    QByteArray data;
    for (const Extent &x : loc.extents) {
        // For base 100, offset 20 and a 1000-byte area, start is 120 and room 880; an extent
        // length of 0 takes all 880.
        const quint64 start = loc.base + x.offset;
        if (start > quint64(areaEnd - areaStart))
            broken("item beyond the file");
        const quint64 room = quint64(areaEnd - areaStart) - start;
        const quint64 length = x.length == 0 ? room : x.length;
        if (length > room)
            broken("item beyond the file");
        data.append(b.slice(areaStart + qsizetype(start), qsizetype(length)));
    }
    return data;
}

// A grid's or an overlay's output size from its item data.
void addDerivedSize(QByteArrayView data, bool overlay, Sizes &sizes)
{
    // Grid and overlay both start with a version byte and a flags byte whose low bit selects
    // 32-bit over 16-bit output sizes. A grid has row and column bytes before its sizes, hence 4;
    // an overlay has four 16-bit fill values, hence 10.
    const ByteView b(data);
    const bool wide = b.u8(1) & 1;
    const qsizetype at = overlay ? 2 + 8 : 4;
    const int field = wide ? 4 : 2;
    sizes.add(b.uint(at, field), b.uint(at + field, field));
}

} // namespace

// Fixed signatures are tried first and HEIF last, as its check may load the HEIF library. BMP is
// taken on its two-letter start alone.
PictureFormat sniffPictureFormat(QByteArrayView bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return PictureFormat::Jpeg;
    if (bytes.startsWith("\x89PNG\r\n\x1A\n"))
        return PictureFormat::Png;
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return PictureFormat::Gif;
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.sliced(8, 4) == "WEBP")
        return PictureFormat::Webp;
    if (bytes.startsWith("BM"))
        return PictureFormat::Bmp;
    if (looksLikeHeif(bytes))
        return PictureFormat::Heif;
    return PictureFormat::Unknown;
}

QString pictureFormatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Jpeg:
        return QStringLiteral("jpeg");
    case PictureFormat::Png:
        return QStringLiteral("png");
    case PictureFormat::Gif:
        return QStringLiteral("gif");
    case PictureFormat::Webp:
        return QStringLiteral("webp");
    case PictureFormat::Bmp:
        return QStringLiteral("bmp");
    case PictureFormat::Heif:
        return QStringLiteral("heif");
    case PictureFormat::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

bool looksLikeHeif(QByteArrayView bytes)
{
    // An ftyp box at offset 4 is required; its major brand is bytes 8 to 11.
    if (bytes.size() < 12 || bytes.sliced(4, 4) != "ftyp")
        return false;
    std::shared_ptr<const HeifLibrary> heif;
    try {
        heif = HeifLibrary::shared();
    } catch (const LibraryLoadError &) {
        // Still known for what it is, so that its decode says the decoder is missing
        // rather than that the file is no picture.
        static const QList<QByteArrayView> kBrands = {"heic", "heix", "heim", "heis", "hevc",
                                                      "hevx", "mif1", "msf1", "avif", "avis"};
        // Without the library only the major brand is compared; compatible brands are not looked
        // at.
        return kBrands.contains(bytes.sliced(8, 4));
    }
    // The library sees at most the first 64 bytes, and a "maybe" counts as HEIF.
    const heif_filetype_result r = heif->checkFiletype(reinterpret_cast<const uint8_t *>(bytes.data()),
                                                       int(std::min<qsizetype>(bytes.size(), 64)));
    return r == heif_filetype_yes_supported || r == heif_filetype_maybe;
}

JpegProbe probeJpeg(QByteArrayView bytes)
{
    // Walks segments from the start-of-image marker to end-of-image or the end of the bytes. Bytes
    // that end between segments throw at the marker read.
    const ByteView b(bytes);
    if (b.u8(0) != 0xFF || b.u8(1) != 0xD8)
        broken("not a JPEG");
    JpegProbe out;
    bool frame = false;
    qsizetype pos = 2;
    while (pos < b.size()) {
        // Stray bytes before a marker are passed over, as decoders do.
        while (pos < b.size() && b.u8(pos) != 0xFF)
            ++pos;
        while (pos < b.size() && b.u8(pos) == 0xFF)
            ++pos; // fill bytes
        const quint8 marker = b.u8(pos++);
        if (marker == 0xD9)
            break;
        // Restart markers and TEM stand alone, with no length field.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;
        // The length counts its own two bytes plus the body, starting at pos; need then checks the
        // whole segment lies in the bytes.
        const int length = b.u16(pos);
        if (length < 2)
            broken("JPEG segment length");
        b.need(pos, length);
        // SOF0 to SOF15 except DHT (C4), JPG (C8) and DAC (CC); only the first frame header is
        // read.
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof && !frame) {
            frame = true;
            // Progressive frames are SOF2, SOF6, SOF10 and SOF14.
            out.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            // After the length and a precision byte come height and width, then the component
            // count and three bytes per component, the middle one holding the sampling factors.
            const int h = b.u16(pos + 3);
            const int w = b.u16(pos + 5);
            const int components = b.u8(pos + 7);
            out.size = QSize(w, h);
            int hMax = 1, vMax = 1;
            QList<QPair<int, int>> factors;
            for (int c = 0; c < components; ++c) {
                const quint8 hv = b.u8(pos + 8 + 3 * c + 1);
                const int hf = std::max(1, hv >> 4), vf = std::max(1, hv & 0x0f);
                hMax = std::max(hMax, hf);
                vMax = std::max(vMax, vf);
                factors.append({hf, vf});
            }
            // Blocks per component over whole MCUs, 64 coefficients of 2 bytes each.
            const qint64 mcuCols = (qint64(w) + 8 * hMax - 1) / (8 * hMax);
            const qint64 mcuRows = (qint64(h) + 8 * vMax - 1) / (8 * vMax);
            for (const auto &[hf, vf] : factors)
                out.coefficientBytes += mcuCols * hf * mcuRows * vf * 128;
        }
        pos += length;
        if (marker == 0xDA) {
            ++out.scans;
            // Entropy-coded data runs to the next marker that is not a stuffed byte or a restart.
            while (pos + 1 < b.size()) {
                if (b.u8(pos) == 0xFF) {
                    const quint8 next = b.u8(pos + 1);
                    if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7) && next != 0xFF)
                        break;
                }
                ++pos;
            }
            if (pos + 1 >= b.size())
                break; // ends inside a scan; the decoder pads it
        }
    }
    if (!frame)
        broken("JPEG without a frame header");
    // A baseline picture with a single scan is decoded without holding every coefficient, so its
    // count is dropped.
    if (!out.progressive && out.scans <= 1)
        out.coefficientBytes = 0;
    return out;
}

// Only the first top-level meta box is read. Its children are gathered first, as iinf, iloc and
// idat may come in any order; then each hvc1, av01, grid or iovl item with a location has its data
// read and walked.
HeifProbe probeHeif(QByteArrayView bytes)
{
    const ByteView b(bytes);
    Sizes sizes;
    int lengthSize = 4;
    int coded = 0;
    bool haveMeta = false;
    forEachBox(b, 0, b.size(), [&](const Box &top) {
        if (top.type != fourcc("meta") || haveMeta)
            return;
        haveMeta = true;
        QHash<quint32, quint32> types;
        QHash<quint32, ItemLocation> locations;
        Box idat;
        // meta is a full box, so its children begin after four bytes of version and flags.
        forEachBox(b, top.body + 4, top.end, [&](const Box &box) {
            if (box.type == fourcc("iinf"))
                types = readIinf(b, box);
            else if (box.type == fourcc("iloc"))
                locations = readIloc(b, box);
            else if (box.type == fourcc("idat"))
                idat = box;
            else if (box.type == fourcc("iprp"))
                forEachBox(b, box.body, box.end, [&](const Box &ipco) {
                    if (ipco.type != fourcc("ipco"))
                        return;
                    forEachBox(b, ipco.body, ipco.end, [&](const Box &prop) {
                        if (prop.type == fourcc("ispe"))
                            sizes.add(b.u32(prop.body + 4), b.u32(prop.body + 8));
                        else if (prop.type == fourcc("hvcC"))
                            lengthSize = readHvcc(b.slice(prop.body, prop.end - prop.body), sizes);
                        else if (prop.type == fourcc("av1C") && prop.end - prop.body > 4)
                            walkAv1Obus(b.slice(prop.body + 4, prop.end - prop.body - 4), sizes);
                    });
                });
        });
        for (auto it = types.constBegin(); it != types.constEnd(); ++it) {
            const quint32 type = it.value();
            const bool hevc = type == fourcc("hvc1");
            const bool av1 = type == fourcc("av01");
            const bool grid = type == fourcc("grid");
            const bool overlay = type == fourcc("iovl");
            if (!hevc && !av1 && !grid && !overlay)
                continue;
            const auto loc = locations.constFind(it.key());
            if (loc == locations.constEnd())
                continue;
            const QByteArray data = itemData(b, *loc, idat);
            if (hevc)
                walkHevcItem(data, lengthSize, sizes);
            else if (av1)
                walkAv1Obus(data, sizes);
            else
                addDerivedSize(data, overlay, sizes);
            // Only HEVC and AV1 items that have a location are counted; grids and overlays are
            // not.
            coded += hevc || av1 ? 1 : 0;
        }
    });
    // A file with no meta box throws rather than reporting zero sizes.
    if (!haveMeta)
        broken("HEIF without a meta box");
    HeifProbe out;
    out.largest = sizes.largest;
    out.largestPixels = sizes.largestPixels;
    out.longestEdge = sizes.longestEdge;
    out.codedImages = coded;
    return out;
}

} // namespace velto
