// The session recording's file format.
#include "recordingreader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quindle {
namespace {

// Reads and writes the session recording: a magic, a version, a length and a text of key lines,
// then records, with numbers stored low byte first. readrecording() checks the data from front to
// back and gives either a Recording or an error with its byte offset. A last record cut short is
// only a warning, and the records before it are kept. Data that does not begin like the magic
// becomes one raw record. The three building functions at the end write the same layout, so a
// change on one side needs the same change on the other.
std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

std::uint64_t le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    // Goes from the highest byte down: the bytes 10 27 (hex) followed by six zeros give 0x2710,
    // which is 10000.
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// Only the lowest bytes of v are written and the rest is dropped, so callers limit the value
// first. 300 in two bytes becomes 2C 01 (hex).
void putle(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(char(v >> (8 * i) & 0xFF));
}

// The length of the well-formed UTF-8 character at p, or 0: no overlong forms, no surrogates,
// nothing above U+10FFFF.
std::size_t utf8length(const std::uint8_t* p, std::size_t left) {
    // This reads a byte before looking at left, so callers must pass at least one.
    const std::uint8_t b = p[0];
    if (b < 0x80)
        return 1;
    std::size_t n = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    // The leads C0 and C1 could only begin overlong forms, so they fall through to 0.
    if (b >= 0xC2 && b <= 0xDF)
        n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        // The second byte has a narrower range after some leads: E0 needs A0 or more to rule out
        // overlong forms, and ED allows at most 9F to rule out surrogates.
        n = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    // The length is tested first, so no byte past the end is read.
    if (left < n || p[1] < low || p[1] > high)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return n;
}

// This includes the line feed that ends a header line. Bytes from 0x80 up pass, so other UTF-8
// text is allowed in values.
bool controlbyte(std::uint8_t b) {
    return b < 0x20 || b == 0x7F;
}

bool keybyte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string at(std::string what, std::size_t offset) {
    return what + " at byte " + std::to_string(offset);
}

// The offset goes into the text as well, which is why several messages stop at "the file ends":
// at() completes them with "at byte 9", for example.
RecordingRead failed(std::string what, std::size_t offset) {
    return {std::nullopt, {at(std::move(what), offset), offset}};
}

} // namespace

std::optional<std::string> Recording::field(std::string_view key) const {
    for (const auto& [k, v] : fields)
        if (k == key)
            return v;
    return std::nullopt;
}

RecordingRead readrecording(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return failed("empty file: no recording", 0);
    const auto* magic = reinterpret_cast<const std::uint8_t*>(recordingmagic.data());
    // "QREC" or the start of it begins a recording of this format, cut short or not.
    if (std::memcmp(data, magic, std::min<std::size_t>(size, 4)) != 0) {
        // The old kind of recording: the board's bytes and nothing else.
        Recording raw;
        raw.raw = true;
        raw.records.push_back({RecordKind::board, 0, {data, data + size}});
        raw.whole = size;
        return {std::move(raw), {}};
    }
    // Checked before the length, so a damaged byte is reported even when the file has fewer than 8
    // bytes.
    for (std::size_t i = 4; i < std::min<std::size_t>(size, 8); ++i)
        if (data[i] != magic[i])
            return failed("damaged magic (a copy as text changes it)", i);
    if (size < 8)
        return failed("header cut short: the magic needs 8 bytes, the file ends", size);
    if (size < 10)
        return failed("header cut short: the format version needs bytes 8 and 9, the file ends",
                      size);
    Recording r;
    r.version = le16(data + 8);
    // Nothing after the version is read until it matches, since another version could be laid out
    // differently.
    if (r.version != recordingversion)
        return failed("format version " + std::to_string(r.version) + " (this reader reads " +
                          std::to_string(recordingversion) + ")",
                      8);
    if (size < recordingheadsize)
        return failed("header cut short: the length of the header text needs bytes 10 and 11, "
                      "the file ends",
                      size);
    const std::size_t textsize = le16(data + 10);
    const std::size_t textend = recordingheadsize + textsize;
    if (size < textend)
        return failed("header cut short: its text of " + std::to_string(textsize) +
                          " bytes ends at byte " + std::to_string(textend) + ", the file ends",
                      size);
    for (std::size_t i = recordingheadsize; i < textend;) {
        // The limit is the end of the header text, not of the file, so a character cut off there
        // is refused instead of running on into the records.
        const std::size_t n = utf8length(data + i, textend - i);
        if (n == 0)
            return failed("header text is not UTF-8", i);
        i += n;
    }
    r.text.assign(reinterpret_cast<const char*>(data) + recordingheadsize, textsize);
    std::size_t linestart = 0;
    for (int line = 1; linestart < r.text.size(); ++line) {
        // The last line may come without a line feed. An empty line has no space and is refused
        // below.
        std::size_t lineend = r.text.find('\n', linestart);
        if (lineend == std::string::npos)
            lineend = r.text.size();
        const std::string_view l(r.text.data() + linestart, lineend - linestart);
        const std::size_t offset = recordingheadsize + linestart;
        // The first space ends the key, so a value may hold spaces itself or be empty. The value
        // is looked at only after a good key, when space is a real position.
        const std::size_t space = l.find(' ');
        const bool goodkey = space != 0 && space != std::string_view::npos &&
                             std::all_of(l.begin(), l.begin() + long(space), keybyte);
        const bool goodvalue =
            goodkey && std::none_of(l.begin() + long(space) + 1, l.end(),
                                    [](char c) { return controlbyte(std::uint8_t(c)); });
        if (!goodvalue)
            return failed("header line " + std::to_string(line) + " is not a key and a value",
                          offset);
        std::string key(l.substr(0, space));
        // field() returns the first match, so a second value for the same key would never be seen.
        if (r.field(key))
            return failed("header key \"" + key + "\" given twice", offset);
        r.fields.emplace_back(std::move(key), std::string(l.substr(space + 1)));
        linestart = lineend + 1;
    }
    std::size_t pos = textend;
    r.whole = pos;
    while (pos < size) {
        const std::uint8_t kind = data[pos];
        // An unknown kind fails the whole read, unlike a short record: a file that was merely cut
        // still has a valid kind byte where its last record begins.
        if (kind != std::uint8_t(RecordKind::board) && kind != std::uint8_t(RecordKind::settings)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", kind);
            return failed(std::string("unknown record kind ") + hex, pos);
        }
        const std::size_t left = size - pos;
        // The length is read only when the record's head is complete. The head is 11 bytes (kind
        // 1, time 8, length 2), so with 14 bytes left and a length of 5 only 3 data bytes remain
        // and the record counts as cut short.
        const std::size_t length = left >= recordheadsize ? le16(data + pos + 9) : 0;
        if (left < recordheadsize || left - recordheadsize < length) {
            r.warning = at("record cut short: the file ends at byte " + std::to_string(size) +
                               " inside the record",
                           pos);
            r.warningoffset = pos;
            break;
        }
        const std::uint8_t* bytes = data + pos + recordheadsize;
        r.records.push_back({RecordKind(kind), le64(data + pos + 1), {bytes, bytes + length}});
        pos += recordheadsize + length;
        // Moves only past complete records, so whole ends up where a cut record begins, or at the
        // file's end.
        r.whole = pos;
    }
    return {std::move(r), {}};
}

std::string recordingtext(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string text;
    for (const auto& [key, value] : fields) {
        // One bad key empties the whole text, not just its line.
        if (key.empty() || !std::all_of(key.begin(), key.end(), keybyte))
            return {};
        text += key;
        text += ' ';
        // A value is written as far as it can be read back: anything else becomes '?'.
        const auto* v = reinterpret_cast<const std::uint8_t*>(value.data());
        for (std::size_t i = 0; i < value.size();) {
            const std::size_t n = utf8length(v + i, value.size() - i);
            // A malformed byte is replaced singly and reading resumes at the next one; a tab
            // between a and b gives "a?b".
            if (n == 0 || controlbyte(v[i])) {
                text += '?';
                i += n == 0 ? 1 : n;
            } else {
                text.append(value, i, n);
                i += n;
            }
        }
        text += '\n';
    }
    return text;
}

std::string recordinghead(std::string_view text) {
    std::string out(recordingmagic);
    putle(out, recordingversion, 2);
    // The stored length and the text are cut at the same 65535 bytes, so they always agree.
    putle(out, std::min<std::size_t>(text.size(), 0xFFFF), 2);
    out.append(text.substr(0, 0xFFFF));
    return out;
}

std::string recordbytes(RecordKind kind, std::uint64_t micros, const std::uint8_t* data,
                        std::size_t size) {
    // Bytes over the limit are dropped here; SessionRecorder::record() splits larger chunks before
    // calling.
    size = std::min(size, recordmaxbytes);
    std::string out;
    out.reserve(recordheadsize + size);
    out.push_back(char(kind));
    putle(out, micros, 8);
    putle(out, size, 2);
    if (size > 0)
        out.append(reinterpret_cast<const char*>(data), size);
    return out;
}

} // namespace quindle
